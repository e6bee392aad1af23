// The "pshinter" module: its class record and its interface, which hands out the
// addresses of the three operation records kept in the module record.
#include "engine/module_classes.h"
#include "pshinter/globals.h"
#include "pshinter/recorder.h"

namespace {

// The cast holds because root is the first member of PSH_ModuleRec and the class record below
// gives that struct's size as module_size.
PSH_ModuleRec* AsModule(OB_Module module) { return reinterpret_cast<PSH_ModuleRec*>(module); }

// The three getters return addresses inside the module record, so a driver must not use them once
// the module is gone.
PSH_Globals_Ops* GetGlobalsOps(OB_Module module) { return &AsModule(module)->globals_ops; }
PSH_Type1_Hint_Ops* GetType1HintOps(OB_Module module) { return &AsModule(module)->t1_hint_ops; }
PSH_Type2_Hint_Ops* GetType2HintOps(OB_Module module) { return &AsModule(module)->t2_hint_ops; }

const PSH_Interface kInterface = {GetGlobalsOps, GetType1HintOps, GetType2HintOps};

OB_Error PSH_Module_Init(OB_Module base) {
  PSH_ModuleRec* module = AsModule(base);
  // Both hint records below keep the address of this one recorder, so the Type 1 and Type 2 sides
  // cannot record two glyphs at once.
  PSH_Recorder_Init(&module->recorder, base->memory);
  PSH_Globals_Ops_Fill(&module->globals_ops);
  PSH_Type1_Hint_Ops_Fill(&module->t1_hint_ops, &module->recorder);
  PSH_Type2_Hint_Ops_Fill(&module->t2_hint_ops, &module->recorder);
  return OB_Err_Ok;
}

void PSH_Module_Done(OB_Module base) {
  PSH_ModuleRec* module = AsModule(base);
  module->t1_hint_ops.recorder = nullptr;
  module->t2_hint_ops.recorder = nullptr;
  PSH_Recorder_Done(&module->recorder);
}

}  // namespace

// extern gives the record external linkage, which a namespace-scope const lacks by default in C++.
extern const OB_Module_Class PSH_Module_Class = {
    .module_flags = 0,
    .module_size = static_cast<OB_Int32>(sizeof(PSH_ModuleRec)),
    .module_name = "pshinter",
    .module_version = 0x10000,
    .module_requires = 0x20000,
    .module_interface = &kInterface,
    .module_init = PSH_Module_Init,
    .module_done = PSH_Module_Done,
    .get_interface = nullptr,
};
