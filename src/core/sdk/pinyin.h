#pragma once

#include <QString>

namespace qv {

// Chinese-to-pinyin for sorting, sectioning and searching names.
//
// Each Chinese character becomes its tone-less syllable in lower case
// (traditional characters are read as their simplified form; "ü" is written
// "v"). Everything else passes through unchanged, as one run. Polyphonic
// characters take their most common reading: this serves name search, not
// pronunciation.

// The full pinyin: the syllables (and the runs of other characters between
// them) joined by separator. toPinyin("张三") == "zhangsan",
// toPinyin("张三", ",") == "zhang,san".
QString toPinyin(const QString& text, const QString& separator = {});

// The first letter of each syllable; other characters as they are.
// pinyinInitials("张三") == "zs".
QString pinyinInitials(const QString& text);

// The contacts section of a shown name: "A".."Z" or "#". A name whose first
// character is a Chinese ideograph is filed by the first letter of its
// pinyin; any other first character by itself upper-cased; an empty name,
// and anything that is not a Latin letter then, under "#".
QString indexLetterFor(const QString& name);

// Name search shared by contacts, members and the global search: an empty
// query matches every name, an empty name none; else a case-folded
// substring of the name, of its full pinyin or of its initials.
bool matchesNameOrPinyin(const QString& text, const QString& query);

// Orders names by their lower-cased full pinyin (plain text order).
int comparePinyin(const QString& a, const QString& b);

}  // namespace qv
