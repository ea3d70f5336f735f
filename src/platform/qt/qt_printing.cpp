// Printing through Qt Print Support: the print dialog (CUPS printers where
// present) and one page painted on the chosen printer; a page meant for a
// file (print_file()) goes to a PDF through Qt's own PDF printer instead,
// without a dialog.
#include <QApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "platform/qt/qt_backend.h"

namespace zk::platform::qt {

bool QtBackend::print_page(const PrintJob& job) {
  if (!job.rgb || job.width <= 0 || job.height <= 0 || !job.place) return false;
  start_application();
  const std::string file = print_file();
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QString::fromStdString(job.title));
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
  const PagePlacement at = job.place(printer.width(), printer.height(), job.width, job.height);
  const QImage image(job.rgb, job.width, job.height, job.width * 3, QImage::Format_RGB888);
  // Plain pixel replacement: no smoothing of the stretched picture.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QRect(at.x, at.y, at.width, at.height), image);
  return painter.end();
}

}  // namespace zk::platform::qt
