// Type keys of record types: size, serialisation from a service type or a record, and
// parsing back into a record descriptor.
#include <string>
#include <string_view>

#include "ipdr/typekey.h"
#include "text_fields.h"

namespace {

// Characters of a decimal number, sign included.
std::int64_t decimalWidth(std::int32_t value) {
    std::int64_t width = value < 0 ? 2 : 1;
    for (std::int64_t v = value < 0 ? -std::int64_t{value} : value; v >= 10; v /= 10) ++width;
    return width;
}

// Room for the key with its terminator. Each section is given its texts plus 15 bytes
// (six separators and nine for the count and the share of the terminator); a count
// wider than eight characters gets the bytes it lacks, so the buffer always suffices.
std::int32_t keySize(const std::string& typeName, const ListAttributeDescriptor* list) {
    if (!list) return -1;
    // The type name and "^", plus the terminator while no section brings its share.
    std::int64_t size = static_cast<std::int64_t>(typeName.size()) + 2;
    bool terminatorCounted = false;
    for (; list; list = list->next) {
        const AttributeDescriptor* d = list->pAttributeDescriptor;
        if (!d) continue;
        if (!terminatorCounted) {
            --size;
            terminatorCounted = true;
        }
        size += static_cast<std::int64_t>(d->attributeName.size() + d->attributeType.size() +
                                          d->attributeClass.size() + d->derivedType.size() +
                                          d->schemaType.size()) +
                15;
        if (const std::int64_t width = decimalWidth(d->noOfElements); width > 8) {
            size += width - 8;
        }
    }
    return size > INT32_MAX ? -1 : static_cast<std::int32_t>(size);
}

void appendSection(std::string* key, const AttributeDescriptor& d) {
    for (const std::string* text :
         {&d.attributeName, &d.attributeType, &d.attributeClass, &d.derivedType, &d.schemaType}) {
        key->append(*text);
        key->push_back('*');
    }
    key->append(std::to_string(d.noOfElements));
    key->push_back('$');
}

void copyOut(const std::string& key, char* out) {
    key.copy(out, key.size());
    out[key.size()] = '\0';
}

}  // namespace

std::int32_t getFNFTypeStructureSize(const FNFType* type) {
    return type ? keySize(type->serviceType_, type->attributeList_) : -1;
}

std::int32_t getFNFDataStructureSize(const FNFData* data) {
    return data ? keySize(data->typeName_, data->attributeList_) : -1;
}

int serializeFNFTypeStructure(FNFType* type, char* key, int* /*errorCode*/) {
    if (!type || !key) return 0;
    std::string text = type->serviceType_ + '^';
    // The walk advances the type's own list field: it is empty when the key is complete.
    for (; type->attributeList_; type->attributeList_ = type->attributeList_->next) {
        if (type->attributeList_->pAttributeDescriptor) {
            appendSection(&text, *type->attributeList_->pAttributeDescriptor);
        }
    }
    copyOut(text, key);
    return 0;
}

int serializeFNFDataStructure(const FNFData* data, char* key, int* /*errorCode*/) {
    if (!data || !key) return 0;
    std::string text = data->typeName_ + '^';
    for (const ListAttributeDescriptor* node = data->attributeList_; node; node = node->next) {
        if (node->pAttributeDescriptor) appendSection(&text, *node->pAttributeDescriptor);
    }
    copyOut(text, key);
    return 0;
}

int deserializeFNFTypeStructure(const char* key, RecordDescriptor* descriptor) {
    if (!key || !descriptor) return 0;
    const std::string_view text(key);
    const std::size_t caret = text.find('^');
    descriptor->typeName_.assign(text.substr(0, caret));
    if (caret == std::string_view::npos) return 0;

    // Fields 1 to 5 end at "*", field 6 (the count) at "$", which completes a section; a
    // "$" elsewhere is dropped, and text after the last "$" is ignored.
    std::string fields[5];
    std::string field;
    int fieldNumber = 1;
    for (char c : text.substr(caret + 1)) {
        if (c == '*') {
            if (fieldNumber <= 5) {
                fields[fieldNumber - 1] = std::move(field);
                field.clear();
            }
            if (fieldNumber < 7) ++fieldNumber;
        } else if (c == '$') {
            if (fieldNumber == 6) {
                const std::int32_t count = ipdr::detail::atoiField(field);
                field.clear();
                fieldNumber = 1;
                appendListAttributeDescriptor(&descriptor->attributeList_, fields[0].c_str(),
                                              fields[1].c_str(), fields[2].c_str(),
                                              fields[3].c_str(), fields[4].c_str(), nullptr,
                                              nullptr, nullptr, count);
            }
        } else {
            field.push_back(c);
        }
    }
    return 0;
}
