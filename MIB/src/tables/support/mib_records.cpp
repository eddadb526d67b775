// Filling and registering the records a plug-in hands to the framework.
#include "mib_records.h"

namespace omci_plugin {

// Expands an ME's compact specs into framework records, then hands them over with the operation
// table and AVC callback. The table keeps pointers to the attribute array, the default row and the
// spec's texts, not copies, so all of them must live as long as the table is used.
void fillRecords(MIB_TABLE_DESC_T& table, MIB_ATTR_DESC_T* attrs, const TableSpec& tableSpec,
                 const AttrSpec* attrSpecs, std::size_t count, const void* defaultRow,
                 std::size_t rowSize) {
    for (std::size_t i = 0; i < count; ++i) {
        const AttrSpec& spec = attrSpecs[i];
        // The order here is positional and differs from AttrSpec: style comes before access. {U16,
        // 2, R, 0, HEX} in entry 0 becomes U16, 2, key 1, word C 1, HEX, R, 0, 1.
        attrs[i] =
            MIB_ATTR_DESC_T{spec.name, spec.description, spec.kind,   spec.length, i == 0 ? 1u : 0u,
                            1u,        spec.style,       spec.access, spec.avc,    spec.option};
    }
    table = MIB_TABLE_DESC_T{tableSpec.name,
                             tableSpec.shortName,
                             tableSpec.description,
                             tableSpec.classId,
                             tableSpec.frameworkWordA,
                             tableSpec.frameworkWordB,
                             tableSpec.actionMask,
                             static_cast<std::uint32_t>(count),
                             static_cast<std::uint32_t>(rowSize),
                             defaultRow,
                             attrs};
}

int registerTable(MIB_TABLE_INDEX tableIndex, int& indexVariable, const MIB_TABLE_DESC_T& table,
                  const MIB_TABLE_HANDLERS_T& oper, MIB_AVC_CB_FN_T avcCallback) {
    indexVariable = tableIndex;
    MIB_InfoRegister(tableIndex, &table, &oper);
    MIB_RegisterCallback(tableIndex, 0, avcCallback);
    return GOS_OK;
}

}  // namespace omci_plugin
