#pragma once
// Small helpers of the spreadsheet tests: reading one part of a workbook
// package, and writing a package from hand-written parts (system minizip).
#include <unzip.h>
#include <zip.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

namespace sheets_zip {

// The bytes of `part` inside the zip at `path`; empty when missing.
inline QByteArray readPart(const QString& path, const QString& part) {
  unzFile zip = unzOpen64(QFile::encodeName(path).constData());
  if (!zip) return {};
  QByteArray out;
  if (unzLocateFile(zip, part.toUtf8().constData(), 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
    char buf[65536];
    int n;
    while ((n = unzReadCurrentFile(zip, buf, sizeof buf)) > 0) out.append(buf, n);
    unzCloseCurrentFile(zip);
  }
  unzClose(zip);
  return out;
}

// Writes a zip holding `parts` (name, content), in order.
inline bool writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& parts) {
  zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const auto& [name, content] : parts) {
    zip_fileinfo info{};
    ok = ok &&
         zipOpenNewFileInZip64(zip, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                               Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
         zipWriteInFileInZip(zip, content.constData(), unsigned(content.size())) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace sheets_zip
