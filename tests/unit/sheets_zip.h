#pragma once
// Small helpers of the spreadsheet tests: reading one part of a workbook
// package, and writing a package from hand-written parts.
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace sheets_zip {

// The bytes of `part` inside the zip at `path`; empty when missing.
inline QByteArray readPart(const QString& path, const QString& part) {
  QuaZip zip(path);
  if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(part)) return {};
  QuaZipFile file(&zip);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Writes a zip holding `parts` (name, content), in order.
inline bool writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& parts) {
  QuaZip zip(path);
  if (!zip.open(QuaZip::mdCreate)) return false;
  for (const auto& [name, content] : parts) {
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name))) return false;
    if (file.write(content) != content.size()) return false;
    file.close();
    if (file.getZipError() != UNZ_OK) return false;
  }
  zip.close();
  return zip.getZipError() == UNZ_OK;
}

}  // namespace sheets_zip
