// The printing module (zirko_qt_print.so): Qt Print Support, the print
// dialog (CUPS printers where present) and one page painted on the chosen
// printer; a page meant for a file (print_file()) goes to a PDF through Qt's
// own PDF printer instead, without a dialog. The window module loads it at
// the first printed page, so that a window that never prints does not map
// Qt Print Support. It runs in the window module's application and takes
// the rest of the runtime from the zirko command.
#include <QApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <string>

#include "platform/printing.h"

extern "C" __attribute__((visibility("default"))) bool zirko_qt_print_page(
    const zk::platform::PrintJob* job) {
  using namespace zk::platform;
  if (!job || !job->rgb || job->width <= 0 || job->height <= 0 || !job->place) return false;
  const std::string file = print_file();
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QString::fromStdString(job->title));
  if (!file.empty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file));
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    printer.setResolution(kPdfDpi);
    printer.setFullPage(true);
  } else {
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    // Copies are the printer driver's business.
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, false);
    if (dialog.exec() != QDialog::Accepted) return false;
  }
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // The painter's device is the printable area (or the whole page for a file).
  const PagePlacement at = job->place(printer.width(), printer.height(), job->width, job->height);
  const QImage image(job->rgb, job->width, job->height, job->width * 3, QImage::Format_RGB888);
  // Plain pixel replacement: no smoothing of the stretched picture.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QRect(at.x, at.y, at.width, at.height), image);
  return painter.end();
}
