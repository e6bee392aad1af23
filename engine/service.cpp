// Service lookups: a module's constant list, a face's driver (directly or through
// the face's cache) and every registered module.
#include "engine/service.h"

#include <string.h>

#include "engine/objects.h"

const void* OB_ServiceTable_Find(OB_ServiceDesc service_descriptors, const char* service_id) {
  if (!service_descriptors || !service_id) return nullptr;
  for (OB_ServiceDesc desc = service_descriptors; desc->serv_id; desc++)
    if (strcmp(desc->serv_id, service_id) == 0) return desc->serv_data;
  return nullptr;
}

const void* OB_Face_LookupService(OB_Face face, const char* service_id) {
  if (!face || !face->driver) return nullptr;
  OB_Module module = &face->driver->root;
  OB_Module_Requester requester = module->clazz->get_interface;
  return requester ? requester(module, service_id) : nullptr;
}

const void* OB_Face_LookupServiceCached(OB_Face face, const void* OB_ServiceCacheRec::*slot,
                                        const char* service_id) {
  if (!face) return nullptr;
  if (!face->internal) return OB_Face_LookupService(face, service_id);
  const void*& cached = face->internal->services.*slot;
  if (cached == OB_SERVICE_ABSENT) return nullptr;
  if (!cached) {
    const void* service = OB_Face_LookupService(face, service_id);
    cached = service ? service : OB_SERVICE_ABSENT;
    return service;
  }
  return cached;
}

const void* OB_Module_QueryService(OB_Module module, const char* service_id) {
  if (!module) return nullptr;
  if (module->clazz->get_interface) {
    const void* service = module->clazz->get_interface(module, service_id);
    if (service) return service;
  }
  OB_Library library = module->library;
  if (!library) return nullptr;
  for (OB_UInt32 i = 0; i < library->num_modules; i++) {
    OB_Module other = library->modules[i];
    if (other == module || !other->clazz->get_interface) continue;
    const void* service = other->clazz->get_interface(other, service_id);
    if (service) return service;
  }
  return nullptr;
}
