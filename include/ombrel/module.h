/* Ombrel: memory object, lists, library, module, driver and renderer records. */
#ifndef OMBREL_OMBREL_MODULE_H
#define OMBREL_OMBREL_MODULE_H

#include "ombrel/types.h"

/* Defines the records and function tables that connect the library core to its memory allocator
   and its modules. A module is described by a class table of sizes, flags and entry points, and
   exists at run time as a record pointing back to that table, its library and its memory object.
   Driver and renderer classes and records extend the plain module ones by holding them as first
   member, so one pointer can be read as either kind. The library record ties these together with a
   module array, a renderer list and a shared raster pool. The driver class has two layouts, so
   code exchanging these tables must be built with the same OMBREL_LEVEL_LEGACY setting. */
OB_BEGIN_HEADER

/* ---- memory object ------------------------------------------------------ */

typedef void* (*OB_Alloc_Func)(OB_Memory memory, OB_Int32 size);
typedef void (*OB_Free_Func)(OB_Memory memory, void* block);
/* Both sizes are passed, so an allocator can resize by allocating, copying the smaller of the two
   and freeing, without recording block sizes: growing 100 bytes to 160 copies 100. The sizes are
   signed 32-bit values, so one request cannot exceed 2147483647 bytes. */
typedef void* (*OB_Realloc_Func)(OB_Memory memory, OB_Int32 cur_size, OB_Int32 new_size,
                                 void* block);

struct OB_MemoryRec_ {
  /* The callbacks receive the memory object itself, not this pointer, so an allocator with state
     of its own reaches it through memory->user. */
  void* user;
  OB_Alloc_Func alloc;
  OB_Free_Func free;
  OB_Realloc_Func realloc;
};

/* ---- lists --------------------------------------------------------------- */

struct OB_ListNodeRec_ {
  OB_ListNode prev;
  OB_ListNode next;
  void* data;
};

/* Holds just the two ends and no count, so finding the length takes a walk along the next links. */
struct OB_ListRec_ {
  OB_ListNode head;
  OB_ListNode tail;
};
typedef struct OB_ListRec_ OB_ListRec;
typedef struct OB_ListNodeRec_ OB_ListNodeRec;

/* ---- parameters passed to drivers and renderers ---------------------------- */

typedef struct OB_Parameter_ {
  /* The tag decides how data is to be read, as the pointer carries no type or length. For 'incr'
     it points to an OB_Incremental_InterfaceRec. */
  OB_UInt32 tag;
  void* data;
} OB_Parameter;

/* ---- module classes ---------------------------------------------------------- */

enum {
  /* The values are separate bits and combine with OR: a scalable font driver with its own hinter
     has 0x1 | 0x100 | 0x400 = 0x501. Test them with a mask, not with equality. */
  OB_MODULE_FONT_DRIVER = 1,
  OB_MODULE_RENDERER = 2,
  OB_MODULE_HINTER = 4,
  OB_MODULE_STYLER = 8,
  OB_MODULE_DRIVER_SCALABLE = 0x100,
  OB_MODULE_DRIVER_NO_OUTLINES = 0x200,
  OB_MODULE_DRIVER_HAS_HINTER = 0x400
};

typedef OB_Error (*OB_Module_Constructor)(OB_Module module);
typedef void (*OB_Module_Destructor)(OB_Module module);
typedef const void* (*OB_Module_Requester)(OB_Module module, const char* service_id);

typedef struct OB_Module_Class_ {
  OB_UInt32 module_flags;
  /* Has to cover the whole record of the module, not just OB_ModuleRec: a driver's record also
     carries the fields that OB_DriverRec adds after root. */
  OB_Int32 module_size;
  const char* module_name;
  OB_Fixed module_version;
  OB_Fixed module_requires;
  /* Untyped, so the user must already know which structure this kind of module publishes. The
     get_interface entry differs in picking an interface by a service name. */
  const void* module_interface;
  OB_Module_Constructor module_init;
  OB_Module_Destructor module_done;
  OB_Module_Requester get_interface;
} OB_Module_Class;

typedef struct OB_Size_Request_Rec_* OB_Size_Request;

typedef OB_Error (*OB_Face_InitFunc)(OB_Stream stream, OB_Face face, OB_Int32 face_index,
                                     OB_Int32 num_params, OB_Parameter* params);
typedef void (*OB_Face_DoneFunc)(OB_Face face);
typedef OB_Error (*OB_Size_InitFunc)(OB_Size size);
typedef void (*OB_Size_DoneFunc)(OB_Size size);
typedef OB_Error (*OB_Slot_InitFunc)(OB_GlyphSlot slot);
typedef void (*OB_Slot_DoneFunc)(OB_GlyphSlot slot);
typedef OB_Error (*OB_Slot_LoadFunc)(OB_GlyphSlot slot, OB_Size size, OB_UInt32 glyph_index,
                                     OB_Int32 load_flags);
typedef OB_Error (*OB_Face_GetKerningFunc)(OB_Face face, OB_UInt32 left_glyph,
                                           OB_UInt32 right_glyph, OB_Vector* kerning);
typedef OB_Error (*OB_Face_AttachFunc)(OB_Face face, OB_Stream stream);
typedef OB_Error (*OB_Face_GetAdvancesFunc)(OB_Face face, OB_UInt32 first, OB_UInt32 count,
                                            OB_Int32 flags, OB_Fixed* advances);
typedef OB_Error (*OB_Size_RequestFunc)(OB_Size size, OB_Size_Request req);
typedef OB_Error (*OB_Size_SelectFunc)(OB_Size size, OB_UInt32 strike_index);

/* The legacy deliverable (compiled with OMBREL_LEVEL_LEGACY set to 1) has the
 * older driver class: the core sets sizes itself and then hands character and
 * pixel sizes to the driver, and character codes are mapped by the driver. */
#if defined(OMBREL_LEVEL_LEGACY) && OMBREL_LEVEL_LEGACY

typedef OB_Error (*OB_Size_SetCharSizesFunc)(OB_Size size, OB_F26Dot6 char_width,
                                             OB_F26Dot6 char_height, OB_UInt32 horz_resolution,
                                             OB_UInt32 vert_resolution);
typedef OB_Error (*OB_Size_SetPixelSizesFunc)(OB_Size size, OB_UInt32 pixel_width,
                                              OB_UInt32 pixel_height);
/* Takes the charmap rather than the face, so the driver maps the code through the character map it
   is handed. */
typedef OB_UInt32 (*OB_CharMap_CharIndexFunc)(OB_CharMap charmap, OB_UInt32 char_code);

typedef struct OB_Driver_Class_ {
  /* Must stay first: a pointer to the driver class is then also a valid pointer to its
     OB_Module_Class. */
  OB_Module_Class root;
  OB_Int32 face_object_size;
  OB_Int32 size_object_size;
  OB_Int32 slot_object_size;
  OB_Face_InitFunc init_face;
  OB_Face_DoneFunc done_face;
  OB_Size_InitFunc init_size;
  OB_Size_DoneFunc done_size;
  OB_Slot_InitFunc init_slot;
  OB_Slot_DoneFunc done_slot;
  /* From here on the entries stand at other positions than in the class below, where load_glyph
     directly follows done_slot. A table initialised by position for one layout would put functions
     in the wrong slots of the other. */
  OB_Size_SetCharSizesFunc set_char_sizes;
  OB_Size_SetPixelSizesFunc set_pixel_sizes;
  OB_Slot_LoadFunc load_glyph;
  OB_CharMap_CharIndexFunc get_char_index;
  OB_Face_GetKerningFunc get_kerning;
  OB_Face_AttachFunc attach_file;
  OB_Face_GetAdvancesFunc get_advances;
} OB_Driver_Class;

#else

typedef struct OB_Driver_Class_ {
  OB_Module_Class root;
  OB_Int32 face_object_size;
  OB_Int32 size_object_size;
  OB_Int32 slot_object_size;
  OB_Face_InitFunc init_face;
  OB_Face_DoneFunc done_face;
  OB_Size_InitFunc init_size;
  OB_Size_DoneFunc done_size;
  OB_Slot_InitFunc init_slot;
  OB_Slot_DoneFunc done_slot;
  OB_Slot_LoadFunc load_glyph;
  OB_Face_GetKerningFunc get_kerning;
  OB_Face_AttachFunc attach_file;
  OB_Face_GetAdvancesFunc get_advances;
  /* Sizing goes through this entry and select_size, which the legacy class lacks; in turn this
     class has no get_char_index. */
  OB_Size_RequestFunc request_size;
  OB_Size_SelectFunc select_size;
} OB_Driver_Class;

#endif

/* ---- scan converters (raster classes) ---------------------------------------- */

typedef struct OB_RasterRec_* OB_Raster;
typedef struct OB_Raster_Params_ OB_Raster_Params;

typedef OB_Error (*OB_Raster_NewFunc)(OB_Memory memory, OB_Raster* araster);
typedef void (*OB_Raster_DoneFunc)(OB_Raster raster);
/* The raster is handed its working memory here instead of with create. OB_LibraryRec holds a pool
   pointer and size of the same types. */
typedef void (*OB_Raster_ResetFunc)(OB_Raster raster, OB_Byte* pool_base, OB_Int32 pool_size);
typedef OB_Error (*OB_Raster_SetModeFunc)(OB_Raster raster, OB_UInt32 mode_tag, void* data);
typedef OB_Error (*OB_Raster_RenderFunc)(OB_Raster raster, const OB_Raster_Params* params);

typedef struct OB_Raster_Funcs_ {
  OB_UInt32 glyph_format;
  OB_Raster_NewFunc create;
  OB_Raster_ResetFunc reset;
  OB_Raster_SetModeFunc set_mode; /* optional */
  OB_Raster_RenderFunc render;
  OB_Raster_DoneFunc destroy;
} OB_Raster_Funcs;

/* ---- glyph classes (glyph objects) -------------------------------------------- */

typedef OB_Error (*OB_Glyph_InitFunc)(OB_Glyph glyph, OB_GlyphSlot slot);
typedef void (*OB_Glyph_DoneFunc)(OB_Glyph glyph);
typedef OB_Error (*OB_Glyph_CopyFunc)(OB_Glyph source, OB_Glyph target);
typedef void (*OB_Glyph_TransformFunc)(OB_Glyph glyph, const OB_Matrix* matrix,
                                       const OB_Vector* delta);
typedef void (*OB_Glyph_GetBBoxFunc)(OB_Glyph glyph, OB_BBox* abbox);
typedef OB_Error (*OB_Glyph_PrepareFunc)(OB_Glyph glyph, OB_GlyphSlot slot);

typedef struct OB_Glyph_Class_ {
  /* Glyph objects differ in size by format, so the size must include the fields a format adds to
     the common glyph record. */
  OB_UInt32 object_size; /* size of the glyph object to allocate */
  OB_UInt32 glyph_format;
  OB_Glyph_InitFunc init;           /* fills a new glyph from a slot */
  OB_Glyph_DoneFunc done;           /* releases what the glyph owns */
  OB_Glyph_CopyFunc copy;           /* fills the target from the source */
  OB_Glyph_TransformFunc transform; /* optional */
  OB_Glyph_GetBBoxFunc bbox;        /* control box in 26.6 */
  OB_Glyph_PrepareFunc prepare;     /* optional: puts the image into a slot to render */
} OB_Glyph_Class;

/* ---- renderer classes ------------------------------------------------------------ */

typedef OB_Error (*OB_Renderer_RenderFunc)(OB_Renderer renderer, OB_GlyphSlot slot, OB_UInt32 mode,
                                           const OB_Vector* origin);
typedef OB_Error (*OB_Renderer_TransformFunc)(OB_Renderer renderer, OB_GlyphSlot slot,
                                              const OB_Matrix* matrix, const OB_Vector* delta);
typedef void (*OB_Renderer_GetCBoxFunc)(OB_Renderer renderer, OB_GlyphSlot slot, OB_BBox* cbox);
typedef OB_Error (*OB_Renderer_SetModeFunc)(OB_Renderer renderer, OB_UInt32 mode_tag,
                                            void* mode_ptr);

typedef struct OB_Renderer_Class_ {
  OB_Module_Class root;
  OB_UInt32 glyph_format;
  OB_Renderer_RenderFunc render_glyph;
  OB_Renderer_TransformFunc transform_glyph;
  OB_Renderer_GetCBoxFunc get_glyph_cbox;
  OB_Renderer_SetModeFunc set_mode;
  /* A renderer is built from two tables: this one converts glyph images as the drivers deliver
     them in slots, while the raster class does the scan conversion behind it. */
  const OB_Raster_Funcs* raster_class;
} OB_Renderer_Class;

/* ---- module objects ---------------------------------------------------------------- */

struct OB_ModuleRec_ {
  /* Kept as a pointer, so the class table must stay valid for as long as the module exists. */
  const OB_Module_Class* clazz;
  OB_Library library;
  OB_Memory memory;
  OB_Generic generic;
};
typedef struct OB_ModuleRec_ OB_ModuleRec;

struct OB_DriverRec_ {
  OB_ModuleRec root;
  /* Typed as the driver class, so entries beyond the module part can be called without casting
     root.clazz. */
  const OB_Driver_Class* clazz;
  OB_ListRec faces_list;
  void* extensions;
  OB_GlyphLoader glyph_loader;
};
typedef struct OB_DriverRec_ OB_DriverRec;

struct OB_RendererRec_ {
  OB_ModuleRec root;
  const OB_Renderer_Class* clazz;
  OB_UInt32 glyph_format;
  /* Held by value, unlike clazz, so each renderer record has a glyph class of its own. */
  OB_Glyph_Class glyph_class;
  OB_Raster raster;
  OB_Raster_RenderFunc raster_render;
  OB_Renderer_RenderFunc render;
};
typedef struct OB_RendererRec_ OB_RendererRec;

/* ---- library ---------------------------------------------------------------------- */

#define OB_MAX_MODULES 32
/* Sizes an array inside OB_LibraryRec, as OB_MAX_MODULES does. Changing either alters the record's
   layout, so all code that uses the record must be rebuilt. Hook indices run from 0 to 3. */
#define OB_DEBUG_HOOK_COUNT 4

typedef OB_Error (*OB_DebugHook_Func)(void* arg);

struct OB_LibraryRec_ {
  OB_Memory memory;
  OB_Generic generic;
  OB_Int32 version_major;
  OB_Int32 version_minor;
  OB_Int32 version_patch;
  OB_UInt32 num_modules;
  OB_Module modules[OB_MAX_MODULES];
  OB_ListRec renderers;
  OB_Renderer cur_renderer;
  OB_Module auto_hinter;
  OB_Byte* raster_pool;
  OB_Int32 raster_pool_size;
  OB_DebugHook_Func debug_hooks[OB_DEBUG_HOOK_COUNT];
};
typedef struct OB_LibraryRec_ OB_LibraryRec;

/* ---- exported functions ------------------------------------------------------------- */

OB_EXPORT OB_Error KZ_OB_Init_Ombrel(OB_Library* alibrary);
OB_EXPORT OB_Error KZ_OB_Done_Ombrel(OB_Library library);
/* The caller supplies the memory object here, whereas KZ_OB_Init_Ombrel takes none. */
OB_EXPORT OB_Error KZ_OB_New_Library(OB_Memory memory, OB_Library* alibrary);
OB_EXPORT OB_Error KZ_OB_Done_Library(OB_Library library);
OB_EXPORT void KZ_OB_Library_Version(OB_Library library, OB_Int32* amajor, OB_Int32* aminor,
                                     OB_Int32* apatch);
OB_EXPORT void KZ_OB_Set_Debug_Hook(OB_Library library, OB_UInt32 hook_index,
                                    OB_DebugHook_Func debug_hook);
OB_EXPORT OB_Error KZ_OB_Add_Module(OB_Library library, const OB_Module_Class* clazz);
OB_EXPORT OB_Error KZ_OB_Remove_Module(OB_Library library, OB_Module module);
OB_EXPORT OB_Module KZ_OB_Get_Module(OB_Library library, const char* module_name);
/* Returns nothing, so a failure to add a module cannot be seen from the call itself. */
OB_EXPORT void KZ_OB_Add_Default_Modules(OB_Library library);
OB_EXPORT OB_Int32 KZ_OB_Get_TrueType_Engine_Type(OB_Library library);

/* The block closes before the area id function, which needs C++ linkage to keep its type-decorated
   name. */
OB_END_HEADER

/* Exported with C++ linkage (type-decorated name): the allocator area id. */
#ifdef __cplusplus
OB_EXPORT OB_Int32 OMBREL_SM_GetOmbrelAreaId();
#endif

#endif
