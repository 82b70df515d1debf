#pragma once

// The program's texts are byte strings; the widgets hold QStrings. Bytes that are valid
// UTF-8 show as their characters; every other byte b (0x80 to 0xFF) becomes the lone
// surrogate U+DC00 + b and turns back into b, so that any file's bytes survive the text
// area unchanged (a Shift-JIS comment in a list file, say). So do the bytes of U+2028,
// U+2029, U+FDD0 and U+FDD1, which the text area would take for breaks of its own. On Windows the
// byte strings are in the system's ANSI code page and convert through it.

#include <QString>
#include <string>
#include <string_view>

namespace vorn::gui {

QString DecodeBytes(std::string_view bytes);
std::string EncodeText(const QString& text);
// EncodeText of a document's raw text, each block separator (U+2029) made a line feed:
// the lines as the text area shows them, in one pass.
std::string EncodeBlocks(const QString& text);

}  // namespace vorn::gui
