// The ServiceInfo list of the document-to-CSV reader: one output file per service type.
#include <cstdio>

#include "ipdr/export/doc_to_csv.h"

ServiceInfo* newServiceInfo() {
    return new ServiceInfo{};
}

int freeServiceInfo(ServiceInfo* info) {
    if (!info) return 20;
    if (info->stream) std::fclose(info->stream);
    if (info->serviceType) freeFNFType(info->serviceType);
    if (info->nameSpaces) freeListNameSpaceInfo(&info->nameSpaces);
    delete info;
    return 0;
}

int freeListServiceInfo(ServiceInfo* list) {
    if (!list) return 20;
    while (list) {
        ServiceInfo* next = list->next;
        freeServiceInfo(list);
        list = next;
    }
    return 0;
}

int appendListServiceInfo(ServiceInfo** list, FILE* stream, FNFType* serviceType,
                          ListNameSpaceInfo* nameSpaces) {
    if (!list || !serviceType) return 20;
    ServiceInfo* info = newServiceInfo();
    if (!info) return 61;
    // Each service keeps every namespace gathered so far, so that the prefix of its own
    // namespace is found whatever the order of the schemas.
    for (ListNameSpaceInfo* ns = nameSpaces; ns; ns = ns->next) {
        if (appendListNameSpaceInfo(&info->nameSpaces, ns->ID.c_str(), ns->URI.c_str()) != 0) {
            freeServiceInfo(info);
            return 61;
        }
    }
    info->stream = stream;
    info->serviceType = serviceType;
    ServiceInfo** tail = list;
    while (*tail) tail = &(*tail)->next;
    *tail = info;
    return 0;
}

int countListServiceInfo(ServiceInfo* list) {
    if (!list) return 20;
    int count = 0;
    for (; list; list = list->next) ++count;
    return count;
}

int walkListServiceInfo(ServiceInfo* list) {
    if (!list) return 75;
    for (; list; list = list->next)
        std::printf("\nServiceInfo serviceType = %s",
                    list->serviceType ? list->serviceType->serviceType_.c_str() : "<null>");
    return 0;
}
