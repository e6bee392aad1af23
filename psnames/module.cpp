// The "psnames" module: its class record and its one service, "postscript-cmaps",
// whose record is also the module's interface.
#include "engine/service.h"
#include "psnames/glyph_name_tables.h"
#include "psnames/glyph_names.h"

namespace {

// Publishes the glyph-name functions and encoding tables as one constant record, reached directly
// through the module class or by service id through the lookup. The initialisers are positional,
// so their order must match the fields of PS_Names_Interface.
const PS_Names_Interface kPsNamesInterface = {
    PS_Names_To_Unicode,       PS_Names_Build_Unicode_Map, PS_Names_Unicode_Map_Lookup,
    PS_Names_Unicode_Map_Next, PS_Names_Mac_Glyph_Name,    PS_Names_Standard_String,
    kPsStandardEncoding,       kPsExpertEncoding,
};

// The null pair closes the table, as the lookup passes no entry count.
const OB_ServiceDescRec kServices[] = {
    {PS_SERVICE_ID_POSTSCRIPT_CMAPS, &kPsNamesInterface},
    {nullptr, nullptr},
};

const void* PS_Names_Lookup_Service(OB_Module, const char* service_id) {
  return OB_ServiceTable_Find(kServices, service_id);
}

}  // namespace

// Without extern, a const at namespace scope would have internal linkage and other sources could
// not link to it.
extern const OB_Module_Class PS_Names_Module_Class = {
    .module_flags = 0,
    .module_size = static_cast<OB_Int32>(sizeof(OB_ModuleRec)),
    .module_name = "psnames",
    .module_version = 0x10000,
    .module_requires = 0x20000,
    .module_interface = &kPsNamesInterface,
    .module_init = nullptr,
    .module_done = nullptr,
    .get_interface = PS_Names_Lookup_Service,
};
