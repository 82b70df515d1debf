#include "registry/hive.h"

namespace vorn {

RegValue RegValue::String(const std::string& text, RegType type) {
    RegValue v;
    v.type = static_cast<std::uint32_t>(type);
    v.data = text;
    v.data.push_back('\0');
    return v;
}

RegValue RegValue::Dword(std::uint32_t number) {
    RegValue v;
    v.type = static_cast<std::uint32_t>(RegType::Dword);
    for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<char>((number >> (8 * i)) & 0xff));
    return v;
}

}  // namespace vorn
