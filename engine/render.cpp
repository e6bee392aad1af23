// Renderer registry and render dispatch.
#include "ombrel/render.h"
#include "engine/memory.h"
#include "engine/objects.h"
#include "engine/record_layout.h"
#include "ombrel/face.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/list.h"

// Hosts read these records by field: keep the documented order.
static_assert(
    ob::Ascending<offsetof(OB_RendererRec, root), offsetof(OB_RendererRec, clazz),
                  offsetof(OB_RendererRec, glyph_format), offsetof(OB_RendererRec, glyph_class),
                  offsetof(OB_RendererRec, raster), offsetof(OB_RendererRec, raster_render),
                  offsetof(OB_RendererRec, render)>());

namespace {

inline OB_Renderer AsRenderer(OB_Module module) { return reinterpret_cast<OB_Renderer>(module); }
inline OB_Renderer NodeRenderer(OB_ListNode node) { return static_cast<OB_Renderer>(node->data); }

}  // namespace

void OB_Library_UpdateCurrentRenderer(OB_Library library) {
  library->cur_renderer = OB_Renderer_FindByFormat(library, OB_GLYPH_FORMAT_OUTLINE, nullptr);
}

OB_Error OB_Renderer_Register(OB_Module module) {
  OB_Library library = module->library;
  OB_Memory memory = library->memory;
  OB_Renderer render = AsRenderer(module);
  auto clazz = reinterpret_cast<const OB_Renderer_Class*>(module->clazz);

  OB_Error error = OB_Err_Ok;
  OB_ListNode node = ob::New<OB_ListNodeRec>(memory, &error);
  if (error) return error;

  render->clazz = clazz;
  render->glyph_format = clazz->glyph_format;
  render->render = clazz->render_glyph;
  const OB_Raster_Funcs* raster_class = clazz->raster_class;
  if (clazz->glyph_format == OB_GLYPH_FORMAT_OUTLINE && raster_class && raster_class->create) {
    error = raster_class->create(memory, &render->raster);
    if (error) {
      OB_Memory_Free(memory, node);
      return error;
    }
    render->raster_render = raster_class->render;
  }
  node->data = module;
  KZ_OB_List_Add(&library->renderers, node);
  OB_Library_UpdateCurrentRenderer(library);
  return OB_Err_Ok;
}

void OB_Renderer_Unregister(OB_Module module) {
  OB_Library library = module->library;
  OB_ListNode node = KZ_OB_List_Find(&library->renderers, module);
  if (!node) return;
  OB_Renderer render = AsRenderer(module);
  const OB_Raster_Funcs* raster_class = render->clazz ? render->clazz->raster_class : nullptr;
  if (render->raster && raster_class && raster_class->destroy)
    raster_class->destroy(render->raster);
  render->raster = nullptr;
  KZ_OB_List_Remove(&library->renderers, node);
  OB_Memory_Free(library->memory, node);
  OB_Library_UpdateCurrentRenderer(library);
}

OB_Renderer OB_Renderer_FindByFormat(OB_Library library, OB_UInt32 format, OB_ListNode* anode) {
  if (!library) return nullptr;
  OB_ListNode cur = library->renderers.head;
  if (anode) {
    if (*anode) cur = (*anode)->next;
    *anode = nullptr;
  }
  for (; cur; cur = cur->next) {
    OB_Renderer render = NodeRenderer(cur);
    if (render->glyph_format == format) {
      if (anode) *anode = cur;
      return render;
    }
  }
  return nullptr;
}

OB_Renderer OB_GlyphSlot_FindRenderer(OB_GlyphSlot slot) {
  OB_Library library = slot->library;
  if (!library) return nullptr;
  OB_Renderer current = library->cur_renderer;
  if (current && current->glyph_format == slot->format) return current;
  return OB_Renderer_FindByFormat(library, slot->format, nullptr);
}

OB_Renderer KZ_OB_Get_Renderer(OB_Library library, OB_UInt32 format) {
  return OB_Renderer_FindByFormat(library, format, nullptr);
}

OB_Error KZ_OB_Set_Renderer(OB_Library library, OB_Renderer renderer, OB_UInt32 num_params,
                            OB_Parameter* parameters) {
  if (!library) return OB_Err_Invalid_Library_Handle;
  if (!renderer) return OB_Err_Invalid_Argument;
  OB_ListNode node = KZ_OB_List_Find(&library->renderers, renderer);
  if (!node) return OB_Err_Invalid_Argument;

  KZ_OB_List_Up(&library->renderers, node);
  if (renderer->glyph_format == OB_GLYPH_FORMAT_OUTLINE) library->cur_renderer = renderer;

  if (num_params && !parameters) return OB_Err_Invalid_Argument;
  for (OB_UInt32 i = 0; i < num_params; i++) {
    OB_Renderer_SetModeFunc set_mode = renderer->clazz->set_mode;
    if (!set_mode) return OB_Err_Unimplemented_Feature;
    OB_Error error = set_mode(renderer, parameters[i].tag, parameters[i].data);
    if (error) return error;
  }
  return OB_Err_Ok;
}

OB_Error OB_Library_RenderSlot(OB_Library library, OB_GlyphSlot slot, OB_UInt32 render_mode) {
  const OB_UInt32 format = slot->format;
  if (format == OB_GLYPH_FORMAT_BITMAP) return OB_Err_Ok;

  OB_ListNode node = nullptr;
  OB_Renderer renderer;
  if (format == OB_GLYPH_FORMAT_OUTLINE) {
    renderer = library->cur_renderer;
    node = library->renderers.head;
  } else {
    renderer = OB_Renderer_FindByFormat(library, format, &node);
  }
  if (!renderer) return OB_Err_Unimplemented_Feature;

  OB_Renderer first = renderer;
  for (;;) {
    OB_Error error = renderer->render ? renderer->render(renderer, slot, render_mode, nullptr)
                                      : OB_Err_Cannot_Render_Glyph;
    if (!error) break;
    if ((error & 0xFF) != OB_Err_Cannot_Render_Glyph) return error;
    renderer = OB_Renderer_FindByFormat(library, format, &node);
    if (!renderer) return error;
  }
  // The renderer that could do it is asked first next time.
  if (renderer != first) KZ_OB_Set_Renderer(library, renderer, 0, nullptr);
  return OB_Err_Ok;
}

OB_Error KZ_OB_Render_Glyph(OB_GlyphSlot slot, OB_UInt32 render_mode) {
  if (!slot) return OB_Err_Invalid_Argument;
  OB_Library library =
      slot->face && slot->face->driver ? slot->face->driver->root.library : slot->library;
  if (!library) return OB_Err_Invalid_Argument;
  return OB_Library_RenderSlot(library, slot, render_mode);
}
