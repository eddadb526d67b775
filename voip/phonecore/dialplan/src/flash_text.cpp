// Texts of a line record in the configuration copy as C strings.
#include "flash_text.h"

#include <cstring>

namespace callmgr::dialplan::detail {

const char* flashText(const flash::Field& field, int chid, int index, char* spare) {
    const std::string_view text = flash::readText(field, chid, 0, index);
    if (text.empty()) return nullptr;
    if (text.size() < field.size) return text.data();  // its NUL is inside the field
    std::memcpy(spare, text.data(), text.size());
    spare[text.size()] = '\0';
    return spare;
}

}  // namespace callmgr::dialplan::detail
