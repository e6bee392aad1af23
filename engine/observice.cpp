// Service lookup (placeholder until services land).
#include "engine/obobjs.h"

const void* OB_Module_QueryService(OB_Module module, const char* service_id) {
  if (!module || !module->clazz->get_interface) return nullptr;
  return module->clazz->get_interface(module, service_id);
}
