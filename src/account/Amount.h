#pragma once
// Exact money for every channel: balances, unit prices and costs as the service writes them.
#include <QString>

#include <optional>

// An amount of money in yuan (balance, unit price, cost), exact to twelve decimal places,
// so that 0.1 x 3 is 0.3 and a balance of 0.3 pays for it.
class Amount {
 public:
  Amount() = default;

  // A decimal written as the service and the account box write it: an optional sign,
  // digits, an optional "." and more digits (".08", "100.00", "000000.00"); blanks around
  // it are ignored. Nothing for any other text.
  static std::optional<Amount> parse(const QString& text);

  // Plain decimal, at most 15 significant digits, no trailing zeros, no exponent
  // ("1920.16", "0.3", "0", "-12.5").
  QString toString() const;

  // The one form money is shown in: two decimals, rounded half away from zero, the
  // whole yuan grouped by thousands ("5,000.00", "3,399.92", "-1,234.57", "0.00").
  // Only for showing: what goes to the service or the database keeps toString().
  QString toDisplay() const;
  // A money text as the service or the database wrote it, shown in that form; a text that
  // is not a plain decimal (an error reply) is returned as it came.
  static QString display(const QString& text);

  Amount operator*(qint64 factor) const;  // saturates instead of overflowing
  Amount operator-(const Amount& other) const;
  Amount operator+(const Amount& other) const { return *this - (Amount() - other); }

  // Millionths of a yuan, the unit the local tables keep costs in (whole numbers, so that
  // sums over many rows stay exact): rounded half away from zero, and back.
  qint64 micros() const;
  static Amount fromMicros(qint64 micros);
  bool operator<(const Amount& other) const { return units_ < other.units_; }
  bool operator==(const Amount& other) const { return units_ == other.units_; }

 private:
  static constexpr int kScaleDigits = 12;
  __int128 units_ = 0;  // the amount x 10^12
};
