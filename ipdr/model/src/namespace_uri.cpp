// The URI that a namespace list gives a prefix.
#include "ipdr/conversions.h"

int getNameSpaceURI(const ListNameSpaceInfo* list, const char* prefix, std::string* uri) {
    if (!prefix) return 1;
    if (!uri) return 2;
    for (; list; list = list->next) {
        if (list->ID == prefix) {
            *uri = list->URI;
            return 0;
        }
    }
    return 2;
}
