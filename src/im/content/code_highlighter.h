#pragma once

#include <QString>

namespace qv {

// Colours a code block for the styled-text subset of the views, with the
// light theme: comments #999988 italic, keywords bold, strings #DD1144,
// numbers #008080. Languages it does not know, and a block without one,
// are shown as plain text. Every tab is shown as 8 spaces (the copied code
// keeps its tabs); the result is escaped and wrapped in <pre>. Linear in
// the length of the code.
QString highlightCode(const QString& code, const QString& language);

// The header label of a code block: the language in upper case.
QString codeLanguageLabel(const QString& language);

}  // namespace qv
