// Printing through Qt Print Support: the print dialog (CUPS printers where
// present) and one page painted on the chosen printer; a page meant for a
// file (print_file()) goes to a PDF through Qt's own PDF printer instead,
// without a dialog.
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "platform/qt/qt_backend.h"

#include <algorithm>
#include <cstring>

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

// The screen capture of the drawing elements reads the primary screen here.
void QtBackend::grab_screen(int x, int y, int w, int h, uint8_t* rgb) {
  start_application();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || w <= 0 || h <= 0) return;
  const QImage shot = screen->grabWindow(0, x, y, w, h).toImage().convertToFormat(QImage::Format_RGB888);
  for (int row = 0; row < std::min(h, shot.height()); ++row)
    std::memcpy(rgb + size_t(row) * size_t(w) * 3, shot.constScanLine(row), size_t(std::min(w, shot.width())) * 3);
}

}  // namespace zk::platform::qt
