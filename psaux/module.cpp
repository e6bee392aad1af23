// The "psaux" module: a constant toolbox for the Type 1 family drivers, handed
// out as its interface record. It keeps no state and offers no service.
#include "psaux/charstring_decoder.h"
#include "psaux/psaux_internal.h"

namespace {

const PS_Aux_Interface kPsAuxInterface = {
    &PS_Table_Funcs,  &PS_Scanner_Funcs,  &PS_Builder_Funcs, &PS_Decoder_Funcs,
    PS_Decrypt_Block, &PS_Encoding_CMaps, &PS_AFM_Funcs,
};

}  // namespace

extern const OB_Module_Class PS_Aux_Module_Class = {
    .module_flags = 0,
    .module_size = static_cast<OB_Int32>(sizeof(OB_ModuleRec)),
    .module_name = "psaux",
    .module_version = 0x20000,
    .module_requires = 0x20000,
    .module_interface = &kPsAuxInterface,
    .module_init = nullptr,
    .module_done = nullptr,
    .get_interface = nullptr,
};
