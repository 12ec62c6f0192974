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

// Writes a zip holding `parts` (name, content), in order. With `fillerMiB`,
// the last part gets that many MiB of the digit 7 in place of its "@" (a part
// that inflates far beyond its size on disk), written piece by piece.
inline bool writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& parts, int fillerMiB = 0) {
  zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  const QByteArray filler(1 << 20, '7');
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const auto& [name, content] = parts.at(i);
    const qsizetype split = fillerMiB > 0 && i == parts.size() - 1 ? content.indexOf('@') : content.size();
    zip_fileinfo info{};
    ok = ok &&
         zipOpenNewFileInZip64(zip, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                               split < content.size() ? 9 : Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
         zipWriteInFileInZip(zip, content.constData(), unsigned(split)) == ZIP_OK;
    for (int m = 0; ok && split < content.size() && m < fillerMiB; ++m)
      ok = zipWriteInFileInZip(zip, filler.constData(), unsigned(filler.size())) == ZIP_OK;
    const qsizetype rest = split < content.size() ? split + 1 : split;
    ok = ok && zipWriteInFileInZip(zip, content.constData() + rest, unsigned(content.size() - rest)) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace sheets_zip
