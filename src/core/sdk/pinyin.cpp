/*
 * Turns text into tone-less pinyin and builds name sectioning, search and ordering on it. Text is
 * split into code points; each ideograph goes through a per-thread ICU converter with a cache,
 * while the characters between ideographs gather into runs. The resulting tokens are joined whole
 * or cut to initials, and matching and comparing use those strings in lower case. The section
 * letter skips the splitting and asks the converter about the first character alone.
 */
#include "core/sdk/pinyin.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <QHash>
#include <memory>

namespace qv {
namespace {

bool isHan(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x2FA1F);
}

// One converter per thread: ICU transliterators are not safe to share, and
// building one compiles its rules, which costs milliseconds. Syllables are
// cached per character, so a long contact list converts each character once.
class SyllableTable {
public:
    SyllableTable() {
        UErrorCode status = U_ZERO_ERROR;
        // The order of the steps matters: NFD splits "ü" into "u" and a diaeresis, the filter
        // removes the other combining marks, and NFC joins the two again. So "nǚ" comes out as
        // "nü", which syllable() then writes as "nv".
        translit_.reset(icu::Transliterator::createInstance(
            "Traditional-Simplified; Han-Latin; NFD; [[:Mn:]-[\\u0308]] Remove; NFC", UTRANS_FORWARD, status));
        // Without a converter each lookup yields an empty syllable, so ideographs drop out of the
        // pinyin and no error is raised.
        if (U_FAILURE(status)) {
            translit_.reset();
        }
    }

    QString syllable(char32_t c) {
        const auto hit = cache_.constFind(c);
        if (hit != cache_.cend()) {
            return *hit;
        }
        QString out;
        if (translit_) {
            icu::UnicodeString text(static_cast<UChar32>(c));
            translit_->transliterate(text);
            out = QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
            out.replace(QChar(0x00FC), QLatin1Char('v'));  // ü (tone marks already gone)
            out.replace(QChar(0x00DC), QLatin1Char('v'));
            out = out.trimmed().toLower();
            // What did not convert (still an ideograph, or not a plain
            // Latin syllable) yields no syllable at all.
            for (const QChar ch : out) {
                if (ch < QLatin1Char('a') || ch > QLatin1Char('z')) {
                    out.clear();
                    break;
                }
            }
        }
        // Empty results are cached too, so a character without a syllable is not converted again.
        cache_.insert(c, out);
        return out;
    }

private:
    std::unique_ptr<icu::Transliterator> translit_;
    QHash<char32_t, QString> cache_;
};

SyllableTable& table() {
    thread_local SyllableTable instance;
    return instance;
}

// Calls sink(token, isSyllable) for each syllable and each run of other
// characters, in order.
template <typename Sink>
void forEachToken(const QString& text, Sink&& sink) {
    QString run;
    // Going by code point keeps a surrogate pair whole, which isHan needs for ideographs above
    // U+FFFF.
    for (const char32_t c : text.toUcs4()) {
        if (isHan(c)) {
            // The run ends here even when the ideograph then yields no syllable, so the text on
            // its two sides arrives as two tokens.
            if (!run.isEmpty()) {
                sink(run, false);
                run.clear();
            }
            const QString s = table().syllable(c);
            if (!s.isEmpty()) {
                sink(s, true);
            }
        } else {
            run.append(QString::fromUcs4(&c, 1));
        }
    }
    if (!run.isEmpty()) {
        sink(run, false);
    }
}

}  // namespace

QString toPinyin(const QString& text, const QString& separator) {
    QString out;
    bool first = true;
    forEachToken(text, [&](const QString& token, bool) {
        if (!first) {
            out += separator;
        }
        out += token;
        first = false;
    });
    return out;
}

QString pinyinInitials(const QString& text) {
    QString out;
    forEachToken(text, [&](const QString& token, bool isSyllable) {
        if (isSyllable) {
            out += token.front();
        } else {
            out += token;
        }
    });
    return out;
}

QString indexLetterFor(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("#");
    }
    const char32_t first = trimmed.toUcs4().front();
    QString key;
    // Narrower than isHan: an ideograph from the other ranges takes the else branch, stays as it
    // is and ends under "#".
    if (first >= 0x4E00 && first <= 0x9FFF) {
        const QString syllable = table().syllable(first);
        if (syllable.isEmpty()) {
            return QStringLiteral("#");
        }
        key = syllable.left(1).toUpper();
    } else {
        key = QString::fromUcs4(&first, 1).toUpper();
    }
    // The size test catches keys of two units, such as "ß", which upper-cases to "SS".
    if (key.size() != 1 || key.front() < QLatin1Char('A') || key.front() > QLatin1Char('Z')) {
        return QStringLiteral("#");
    }
    return key;
}

bool matchesNameOrPinyin(const QString& text, const QString& query) {
    const QString q = query.toLower().trimmed();
    if (q.isEmpty()) {
        return true;
    }
    const QString n = text.toLower().trimmed();
    if (n.isEmpty()) {
        return false;
    }
    if (n.contains(q)) {
        return true;
    }
    // For "张三", "angs" is found in the full pinyin "zhangsan" and "zs" in the initials.
    return toPinyin(n).toLower().contains(q) || pinyinInitials(n).toLower().contains(q);
}

int comparePinyin(const QString& a, const QString& b) {
    // Different names with the same pinyin compare as 0, so their relative order is up to the
    // caller's sort.
    return QString::compare(toPinyin(a).toLower(), toPinyin(b).toLower(), Qt::CaseSensitive);
}

}  // namespace qv
