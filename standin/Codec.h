#pragma once
// Text handling at the edge of the stand-in service: percent-decoding of query strings and
// form bodies, GBK (code page 936) to and from UTF-8, money amounts.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace standin {

// Percent-decodes raw bytes. A "%" not followed by two hexadecimal digits stays as it is.
// With plusIsBlank, "+" becomes a blank (form bodies); otherwise it stays "+" (query strings).
std::string percentDecode(const std::string& raw, bool plusIsBlank);

// Decodes GBK bytes sent by the client into UTF-8, every invalid byte becoming U+FFFD, as
// the service does: UTF-8 sent by a client is read as GBK too (and garbled). Never fails.
std::string gbkToUtf8(const std::string& bytes);
// UTF-8 to GBK bytes; a character GBK lacks becomes "?".
std::string utf8ToGbk(const std::string& text);
bool isValidUtf8(const std::string& bytes);
// Whether every byte belongs to a GBK character (ASCII included).
bool isValidGbk(const std::string& bytes);

// Splits "a=1&b=2" into decoded, GBK-decoded pairs. A key given twice keeps its first value.
// Keys are compared without regard to case (ASP's Request collection does the same).
using Params = std::map<std::string, std::string>;
Params parseQuery(const std::string& raw);
Params parseForm(const std::string& raw);
std::string param(const Params& params, const std::string& key);  // "" when absent

std::string trim(const std::string& s);
std::string lower(const std::string& s);
std::vector<std::string> split(const std::string& s, char delimiter);
// Number of characters (UTF-16 units) of a UTF-8 text.
std::size_t utf16Length(const std::string& utf8);

// Money is held in ten-thousandths of a yuan.
using Money = std::int64_t;
constexpr Money kMoneyUnit = 10000;
Money moneyFromDouble(double yuan);
double moneyToDouble(Money m);
// Balance form: two decimals at least, more when needed ("100.00", "99.76", "12.345").
std::string formatBalance(Money m);
// Plain amount without trailing zeros ("0.15", "1", "0.2").
std::string formatAmount(Money m);
// Price form of the login page: no leading zero below one yuan (".08", ".2", "1.5").
std::string formatPriceNoLeadingZero(Money m);

std::string htmlEscape(const std::string& s);
std::string xmlEscape(const std::string& s);

}  // namespace standin
