/*
 * Converts between Unicode and GBK with iconv. encode and decode run convert once over their whole
 * input, and byteLength measures by encoding. Decoder keeps one converter across calls and carries
 * a character cut at the end of a piece into the next call, so a stream decoded in pieces gives
 * the same text as the whole. If iconv_open fails, the result is empty.
 */
#include "platform/Gbk.h"

#include <QList>

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace {

// Runs iconv over the whole input; on an unconvertible or invalid input
// sequence writes `replacement` and skips `skip` input bytes.
QByteArray convert(const char* to, const char* from, const QByteArray& in, const QByteArray& replacement, size_t skip) {
  QByteArray out;
  if (in.isEmpty()) return out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  // Output starts at twice the input plus 16 bytes and grows on demand.
  out.resize(in.size() * 2 + 16);
  char* inp = const_cast<char*>(in.constData());
  size_t inLeft = static_cast<size_t>(in.size());
  char* outp = out.data();
  size_t outLeft = static_cast<size_t>(out.size());
  // Grows by need plus the current size: a 100-byte buffer given need 64 becomes 264.
  auto grow = [&](size_t need) {
    const qsizetype used = outp - out.data();
    out.resize(out.size() + qsizetype(need) + out.size());
    outp = out.data() + used;
    outLeft = static_cast<size_t>(out.size() - used);
  };
  while (inLeft > 0) {
    size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    // A result other than -1 means all input was converted.
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      grow(64);
    } else if (errno == EILSEQ || errno == EINVAL) {
      if (outLeft < static_cast<size_t>(replacement.size())) grow(64);
      memcpy(outp, replacement.constData(), static_cast<size_t>(replacement.size()));
      outp += replacement.size();
      outLeft -= static_cast<size_t>(replacement.size());
      // skip is one input unit: 4 bytes (one UTF-32 character) for encode, 1 byte for decode.
      const size_t step = std::min(skip, inLeft);
      inp += step;
      inLeft -= step;
      // Resets the converter's shift state before going on after the bad sequence.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    } else {
      // Any other error stops the conversion; the output so far is kept.
      break;
    }
  }
  out.resize(outp - out.data());
  iconv_close(cd);
  return out;
}

}  // namespace

namespace Gbk {

QByteArray encode(const QString& text) {
  // UTF-32 input lets an unmappable character be skipped as one unit.
  const QList<uint> ucs4 = text.toUcs4();
  QByteArray in(reinterpret_cast<const char*>(ucs4.constData()), ucs4.size() * qsizetype(sizeof(uint)));
  // An unmappable character becomes "?", so byteLength counts it as one byte.
  return convert("GBK", "UTF-32LE", in, QByteArray("?"), 4);
}

QString decode(const QByteArray& bytes) {
  const QByteArray utf8 = convert("UTF-8", "GBK", bytes, QByteArray("\xEF\xBF\xBD"), 1);
  return QString::fromUtf8(utf8);
}

qsizetype byteLength(const QString& text) {
  return encode(text).size();
}

Decoder::Decoder() : cd_(iconv_open("UTF-8", "GBK")) {}

Decoder::~Decoder() {
  if (cd_ != reinterpret_cast<void*>(-1)) iconv_close(static_cast<iconv_t>(cd_));
}

QString Decoder::decode(const QByteArray& bytes, bool last) {
  // Bytes carried from the previous call go first, completing the cut character.
  QByteArray in = carry_ + bytes;
  carry_.clear();
  if (in.isEmpty() || cd_ == reinterpret_cast<void*>(-1)) return QString();
  const auto cd = static_cast<iconv_t>(cd_);
  static const QByteArray kReplacement("\xEF\xBF\xBD");
  QByteArray out(in.size() * 2 + 16, Qt::Uninitialized);
  char* inp = in.data();
  size_t inLeft = size_t(in.size());
  char* outp = out.data();
  size_t outLeft = size_t(out.size());
  while (inLeft > 0) {
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != size_t(-1)) break;
    const int failure = errno;
    // The buffer also grows when the replacement would not fit; after E2BIG the conversion simply
    // retries.
    if (failure == E2BIG || outLeft < size_t(kReplacement.size())) {
      const qsizetype used = outp - out.data();
      out.resize(out.size() * 2 + 64);
      outp = out.data() + used;
      outLeft = size_t(out.size() - used);
      if (failure == E2BIG) continue;
    }
    // A cut sequence at the end is carried only when more pieces follow. With last set, it is
    // replaced byte by byte instead.
    if (failure == EINVAL && !last) {
      // A character cut by the end of this piece: the next piece completes it.
      carry_ = QByteArray(inp, qsizetype(inLeft));
      break;
    }
    if (failure != EILSEQ && failure != EINVAL) break;
    memcpy(outp, kReplacement.constData(), size_t(kReplacement.size()));
    outp += kReplacement.size();
    outLeft -= size_t(kReplacement.size());
    // Skips one byte of the bad sequence and resets the converter before going on.
    ++inp;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return QString::fromUtf8(out.constData(), outp - out.data());
}

}  // namespace Gbk
