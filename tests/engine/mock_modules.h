// Mock font drivers, renderers and character-map classes for the tests of faces,
// sizes, services, character maps and render dispatch. Each class record carries a
// pointer to its behaviour so that several mocks can be registered at once.
#ifndef OMBREL_TESTS_ENGINE_MOCK_MODULES_H
#define OMBREL_TESTS_ENGINE_MOCK_MODULES_H

#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/face_internal.h"
#include "engine/memory.h"
#include "engine/service.h"
#include "engine/stream_internal.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/ombrel.h"
#include "ombrel/render.h"
#include "support/test_memory.h"

namespace mock {

// ---- font driver ------------------------------------------------------------------

struct DriverBehavior {
  // Accepted data starts with these bytes (empty: anything); others answer 2.
  std::string magic;
  OB_Error init_error = 0;                 // returned by init_face after the magic test
  bool allocate_in_face = true;            // a block made by init_face, freed by done_face
  std::function<OB_Error(OB_Face)> setup;  // fills the face after a successful init
  std::function<OB_Error(OB_Face, OB_UInt32, OB_UInt32, OB_Vector*)> kerning;
  std::function<OB_Error(OB_Face, OB_Stream)> attach;
  OB_Error init_size_error = 0;
  // An id missing from this map is answered with null, so a driver lacks a service simply by
  // having no entry. The pointers are borrowed and must stay valid while the driver is registered.
  std::map<std::string, const void*> services;  // answered by get_interface

  int init_calls = 0;
  int done_calls = 0;
  int size_inits = 0;
  int size_dones = 0;
  // Counts lookups by id, including those answered with null.
  std::map<std::string, int> service_queries;
  OB_Int32 last_face_index = 0;
  // Starts at -1 so that a test can tell "init_face has not run" from a call with 0 parameters.
  OB_Int32 last_num_params = -1;
};

// root comes first so that an OB_Face can be cast to MockFace. DoneFace reads and writes block
// whatever the behaviour says, so a driver that opens faces must ask for at least sizeof(MockFace)
// bytes per face.
struct MockFace {
  OB_FaceRec root;
  void* block;
};

// BehaviorOf casts the class pointer kept in a module back to this record. The record must stay at
// one address for as long as it is registered, since module_name points into name.
struct DriverClass {
  OB_Driver_Class clazz;  // first: the engine sees only this
  DriverBehavior* behavior;
  std::string name;

  DriverClass(const char* module_name, DriverBehavior* b, OB_UInt32 extra_flags = 0,
              OB_Int32 face_size = sizeof(MockFace));
};

// Valid only for modules whose class is the clazz of a DriverClass; the cast has no way to check
// this.
inline DriverBehavior* BehaviorOf(OB_Module module) {
  return reinterpret_cast<const DriverClass*>(module->clazz)->behavior;
}
inline DriverBehavior* BehaviorOf(OB_Face face) { return BehaviorOf(&face->driver->root); }

// The counters are updated before any test, so a refused stream still counts as a call. The magic
// goes first, then the forced error, the block, the default fields and finally setup, which can
// therefore override the defaults.
inline OB_Error InitFace(OB_Stream stream, OB_Face face, OB_Int32 face_index, OB_Int32 num_params,
                         OB_Parameter*) {
  DriverBehavior* b = BehaviorOf(face);
  b->init_calls++;
  b->last_face_index = face_index;
  b->last_num_params = num_params;
  if (!b->magic.empty()) {
    std::vector<OB_Byte> head(b->magic.size());
    // A failed read and a mismatch give the same answer, so data the stream cannot supply counts
    // as a foreign format and not as a stream error. With magic "MOCK", four bytes are read from
    // offset 0.
    if (OB_Stream_ReadBytesAt(stream, 0, head.data(), static_cast<OB_UInt32>(head.size())) ||
        memcmp(head.data(), b->magic.data(), head.size()) != 0)
      return OB_Err_Unknown_File_Format;
  }
  if (b->init_error) return b->init_error;
  if (b->allocate_in_face) {
    OB_Error error = 0;
    // The block gives each opened face an allocation that only DoneFace returns, so a face that is
    // dropped without done_face shows up as a leak in the memory object.
    reinterpret_cast<MockFace*>(face)->block = OB_Memory_AllocZeroed(face->memory, 24, &error);
    if (error) return error;
  }
  face->num_faces = 1;
  face->num_glyphs = 10;
  face->units_per_EM = 1000;
  // Or-ed in, so that flags already on the face are kept.
  face->face_flags |= OB_FACE_FLAG_SCALABLE | OB_FACE_FLAG_HORIZONTAL;
  // An error from setup is passed on with the block still attached to the face; DoneFace is what
  // releases it.
  return b->setup ? b->setup(face) : OB_Err_Ok;
}

inline void DoneFace(OB_Face face) {
  BehaviorOf(face)->done_calls++;
  MockFace* mf = reinterpret_cast<MockFace*>(face);
  // Both pointers are cleared after their release, so the record keeps no stale address.
  // available_sizes must have come from face->memory, because it is returned there.
  OB_Memory_Free(face->memory, mf->block);
  mf->block = nullptr;
  // Strikes set up by a test's setup are the driver's to free.
  OB_Memory_Free(face->memory, face->available_sizes);
  face->available_sizes = nullptr;
}

inline OB_Error InitSize(OB_Size size) {
  DriverBehavior* b = BehaviorOf(size->face);
  // Counted before the error is answered, so size_inits includes failed attempts.
  b->size_inits++;
  return b->init_size_error;
}
inline void DoneSize(OB_Size size) { BehaviorOf(size->face)->size_dones++; }

inline OB_Error GetKerning(OB_Face face, OB_UInt32 l, OB_UInt32 r, OB_Vector* v) {
  DriverBehavior* b = BehaviorOf(face);
  // Without a handler the call succeeds and leaves the vector as the caller passed it.
  return b->kerning ? b->kerning(face, l, r, v) : OB_Err_Ok;
}

inline OB_Error Attach(OB_Face face, OB_Stream stream) {
  DriverBehavior* b = BehaviorOf(face);
  return b->attach ? b->attach(face, stream) : OB_Err_Ok;
}

inline const void* GetInterface(OB_Module module, const char* id) {
  DriverBehavior* b = BehaviorOf(module);
  // operator[] creates the entry at 0 on the first query, so an unknown id is counted as well. The
  // key is built from the string, so id must not be null.
  b->service_queries[id]++;
  auto it = b->services.find(id);
  return it == b->services.end() ? nullptr : it->second;
}

inline DriverClass::DriverClass(const char* module_name, DriverBehavior* b, OB_UInt32 extra_flags,
                                OB_Int32 face_size)
    : behavior(b), name(module_name) {
  // Hooks that are not assigned below stay null.
  memset(&clazz, 0, sizeof clazz);
  clazz.root.module_flags = OB_MODULE_FONT_DRIVER | OB_MODULE_DRIVER_SCALABLE | extra_flags;
  clazz.root.module_size = sizeof(OB_DriverRec);
  clazz.root.module_name = name.c_str();
  clazz.root.module_version = 0x10000;
  clazz.root.module_requires = 0x20000;
  clazz.root.get_interface = GetInterface;
  // A test may pass the size of its own larger face record, provided that record begins with the
  // MockFace fields.
  clazz.face_object_size = face_size;
  clazz.size_object_size = sizeof(OB_SizeRec);
  clazz.slot_object_size = sizeof(OB_GlyphSlotRec);
  clazz.init_face = InitFace;
  clazz.done_face = DoneFace;
  clazz.init_size = InitSize;
  clazz.done_size = DoneSize;
  clazz.get_kerning = GetKerning;
  clazz.attach_file = Attach;
#if OMBREL_LEVEL_LEGACY
  // The older driver class maps codes itself; the mock maps are class objects.
  clazz.get_char_index = OB_CMap_ClassCharIndex;
#endif
}

// A registered mock driver.
struct Driver {
  DriverBehavior behavior;
  DriverClass clazz;
  OB_Module module = nullptr;

  explicit Driver(const char* name, OB_UInt32 extra_flags = 0,
                  OB_Int32 face_size = sizeof(MockFace))
      : clazz(name, &behavior, extra_flags, face_size) {}
  // The lookup by name runs even when adding failed, so check the returned error before relying on
  // module.
  OB_Error Register(OB_Library library) {
    OB_Error error = KZ_OB_Add_Module(library, &clazz.clazz.root);
    module = KZ_OB_Get_Module(library, clazz.name.c_str());
    return error;
  }
  OB_Driver driver() const { return reinterpret_cast<OB_Driver>(module); }
  // Counts the faces the engine currently lists for this driver. It dereferences module, so
  // Register must have succeeded first.
  int face_count() const {
    int n = 0;
    for (OB_ListNode node = driver()->faces_list.head; node; node = node->next) n++;
    return n;
  }
};

// ---- character maps ---------------------------------------------------------------------

// What a mock map maps, and what its driver's "tt-cmaps" service reports of it.
struct CMapData {
  // Code to glyph. An entry with glyph 0 behaves as unmapped: the index lookup returns 0 and the
  // walk to the next code skips it.
  std::map<OB_UInt32, OB_UInt32> mapping;
  OB_Int32 format = 4;
  OB_UInt32 language = 0;
  OB_Error init_error = 0;
  // Variation selectors (format 14): selector -> code -> glyph (0 = default glyph).
  std::map<OB_UInt32, std::map<OB_UInt32, OB_UInt32>> variants;
};

// root comes first so that an OB_CMap can be cast to this type. data is borrowed, so the CMapData
// must outlive the map.
struct MockCMap {
  OB_CMapRec root;
  const CMapData* data;
};

inline const CMapData* DataOf(OB_CMap cmap) { return reinterpret_cast<MockCMap*>(cmap)->data; }

inline OB_Error CMapInit(OB_CMap cmap, void* init_data) {
  auto data = static_cast<const CMapData*>(init_data);
  // Stored before the error is answered, so the record is filled in even when creation is made to
  // fail.
  reinterpret_cast<MockCMap*>(cmap)->data = data;
  return data->init_error;
}

inline OB_UInt32 CMapCharIndex(OB_CMap cmap, OB_UInt32 code) {
  auto& m = DataOf(cmap)->mapping;
  auto it = m.find(code);
  return it == m.end() ? 0 : it->second;
}

inline OB_UInt32 CMapCharNext(OB_CMap cmap, OB_UInt32* acode) {
  auto& m = DataOf(cmap)->mapping;
  // upper_bound starts strictly after *acode. With {65:3, 66:0, 70:5} and *acode = 65, the walk
  // skips 66, sets *acode to 70 and returns 5; called again from 70 it returns 0 and leaves *acode
  // alone.
  for (auto it = m.upper_bound(*acode); it != m.end(); ++it) {
    if (it->second) {
      *acode = it->first;
      return it->second;
    }
  }
  return 0;
}

// With variants {0xFE00: {65: 0, 66: 9}}, code 66 gives 9, code 65 is looked up in the unicode
// map, and code 67 or another selector gives 0. The unicode map must be a mock map too, as
// CMapCharIndex casts it.
inline OB_UInt32 CMapVarIndex(OB_CMap cmap, OB_CMap unicode, OB_UInt32 code, OB_UInt32 sel) {
  auto& v = DataOf(cmap)->variants;
  auto s = v.find(sel);
  if (s == v.end()) return 0;
  auto c = s->second.find(code);
  if (c == s->second.end()) return 0;
  return c->second ? c->second : CMapCharIndex(unicode, code);
}

// Returns -1 for a pair that is not listed, 1 for a default glyph and 0 for a glyph of its own. In
// the example above, 67 gives -1, 65 gives 1 and 66 gives 0.
inline OB_Int32 CMapVarDefault(OB_CMap cmap, OB_UInt32 code, OB_UInt32 sel) {
  auto& v = DataOf(cmap)->variants;
  auto s = v.find(sel);
  if (s == v.end()) return -1;
  auto c = s->second.find(code);
  if (c == s->second.end()) return -1;
  return c->second ? 0 : 1;
}

// Lists are zero-terminated and allocated from the memory object, as the engine's.
inline OB_UInt32* MakeList(OB_Memory memory, const std::vector<OB_UInt32>& values) {
  OB_Error error = 0;
  // The extra zeroed entry is the terminator: three values take four entries, and an empty vector
  // still yields a list holding just the terminator.
  auto list = static_cast<OB_UInt32*>(OB_Memory_AllocZeroed(
      memory, static_cast<OB_Int32>((values.size() + 1) * sizeof(OB_UInt32)), &error));
  // When the allocation fails the caller gets null; the error code itself is dropped.
  if (list)
    for (size_t i = 0; i < values.size(); i++) list[i] = values[i];
  return list;
}

inline OB_UInt32* CMapVariantList(OB_CMap cmap, OB_Memory memory) {
  std::vector<OB_UInt32> out;
  // std::map iterates by key, so the selectors come out in ascending order.
  for (auto& s : DataOf(cmap)->variants) out.push_back(s.first);
  return MakeList(memory, out);
}

// Looks at the keys alone, so a code listed with the default glyph (0) counts as having the
// variant.
inline OB_UInt32* CMapCharVariantList(OB_CMap cmap, OB_Memory memory, OB_UInt32 code) {
  std::vector<OB_UInt32> out;
  for (auto& s : DataOf(cmap)->variants)
    if (s.second.count(code)) out.push_back(s.first);
  return MakeList(memory, out);
}

inline OB_UInt32* CMapVariantCharList(OB_CMap cmap, OB_Memory memory, OB_UInt32 sel) {
  std::vector<OB_UInt32> out;
  auto& v = DataOf(cmap)->variants;
  auto s = v.find(sel);
  // An unknown selector produces an empty terminated list, not null.
  if (s != v.end())
    for (auto& c : s->second) out.push_back(c.first);
  return MakeList(memory, out);
}

// Entries are positional. The first is the record size, which has to be that of MockCMap to leave
// room for data behind root.
inline const OB_CMap_ClassRec kCMapClass = {
    sizeof(MockCMap), CMapInit,       nullptr,         CMapCharIndex,       CMapCharNext,
    CMapVarIndex,     CMapVarDefault, CMapVariantList, CMapCharVariantList, CMapVariantCharList};

// "tt-cmaps" service over mock maps.
inline OB_Error CMapInfo(OB_CharMap charmap, SFNT_CMap_Info* info) {
  const CMapData* data = DataOf(reinterpret_cast<OB_CMap>(charmap));
  info->format = data->format;
  info->language = data->language;
  return 0;
}
inline const OB_Service_TTCMapsRec kTTCMapsService = {CMapInfo};

// Creates a map on the face (from a driver's setup).
inline OB_Error AddCMap(OB_Face face, OB_UInt16 platform, OB_UInt16 encoding, OB_UInt32 tag,
                        const CMapData* data) {
  // The initialiser order is face, tag, platform, encoding, unlike the parameter order of this
  // function.
  OB_CharMapRec charmap = {face, tag, platform, encoding};
  // The const_cast only satisfies the void pointer parameter: CMapInit turns it back into a const
  // pointer and nothing here writes through it.
  return OB_CMap_Create(&kCMapClass, const_cast<CMapData*>(data), &charmap, nullptr);
}

// ---- renderers --------------------------------------------------------------------------

struct RendererBehavior {
  std::vector<OB_Error> results;  // answer of each render call in turn (last repeats)
  int renders = 0;
  std::vector<std::pair<OB_UInt32, void*>> modes;  // set_mode calls
  OB_Error set_mode_error = 0;
  // Read once, by the RendererClass constructor; changing it later does not add or remove the
  // raster.
  bool with_raster = false;
  OB_Error raster_new_error = 0;
  int raster_news = 0;
  int raster_dones = 0;
  std::vector<std::string>* log = nullptr;  // shared order of render calls
};

// clazz refers to name and, with a raster, to the raster member of the same object, so the record
// must not move while it is registered.
struct RendererClass {
  OB_Renderer_Class clazz;
  RendererBehavior* behavior;
  std::string name;
  OB_Raster_Funcs raster;
  RendererClass(const char* module_name, OB_UInt32 format, RendererBehavior* b);
};

inline RendererBehavior* BehaviorOf(OB_Renderer r) {
  return reinterpret_cast<const RendererClass*>(r->clazz)->behavior;
}

inline OB_Error Render(OB_Renderer r, OB_GlyphSlot, OB_UInt32, const OB_Vector*) {
  RendererBehavior* b = BehaviorOf(r);
  size_t i = static_cast<size_t>(b->renders++);
  if (b->log) b->log->push_back(reinterpret_cast<const RendererClass*>(r->clazz)->name);
  if (b->results.empty()) return 0;
  // Past the end the last answer is repeated: with results {19, 0} the calls answer 19, 0, 0 and
  // so on. An empty list means success.
  return b->results[i < b->results.size() ? i : b->results.size() - 1];
}

inline OB_Error SetMode(OB_Renderer r, OB_UInt32 tag, void* data) {
  RendererBehavior* b = BehaviorOf(r);
  // Recorded even when an error is to be returned. The data pointer is stored as it is, without
  // copying what it points to.
  b->modes.push_back({tag, data});
  return b->set_mode_error;
}

// The raster object: a block from the memory object, counting its behaviour's calls.
struct MockRaster {
  OB_Memory memory;
  // Kept per raster because g_raster_behavior moves on when the next renderer registers.
  RendererBehavior* behavior;
};
// Raster classes have no user pointer: the test sets this before registering.
inline RendererBehavior* g_raster_behavior = nullptr;

inline OB_Error RasterNew(OB_Memory memory, OB_Raster* araster) {
  RendererBehavior* b = g_raster_behavior;
  // Counted before the forced error, so raster_news may exceed raster_dones by the failed calls.
  b->raster_news++;
  if (b->raster_new_error) return b->raster_new_error;
  OB_Error error = 0;
  OB_Memory m = memory;
  auto raster = static_cast<MockRaster*>(OB_Memory_AllocZeroed(m, sizeof(MockRaster), &error));
  if (error) return error;
  raster->memory = m;
  raster->behavior = b;
  *araster = reinterpret_cast<OB_Raster>(raster);
  return 0;
}

inline void RasterDone(OB_Raster raster) {
  auto r = reinterpret_cast<MockRaster*>(raster);
  // The count has to come before the release, since behavior is read from the block being freed.
  r->behavior->raster_dones++;
  OB_Memory_Free(r->memory, r);
}

inline RendererClass::RendererClass(const char* module_name, OB_UInt32 format, RendererBehavior* b)
    : behavior(b), name(module_name) {
  memset(&clazz, 0, sizeof clazz);
  memset(&raster, 0, sizeof raster);
  clazz.root.module_flags = OB_MODULE_RENDERER;
  clazz.root.module_size = sizeof(OB_RendererRec);
  clazz.root.module_name = name.c_str();
  clazz.root.module_version = 0x10000;
  clazz.root.module_requires = 0x20000;
  clazz.glyph_format = format;
  clazz.render_glyph = Render;
  clazz.set_mode = SetMode;
  // The render hook stays null here; a test that expects scan conversion assigns raster.render
  // before it registers the renderer.
  if (b->with_raster) {
    raster.glyph_format = format;
    raster.create = RasterNew;
    raster.destroy = RasterDone;
    clazz.raster_class = &raster;
  }
}

struct Renderer {
  // Must be declared before clazz. Members are initialised in declaration order, and the
  // constructor below sets with_raster on a finished behavior before RendererClass reads it.
  RendererBehavior behavior;
  RendererClass clazz;
  OB_Renderer renderer = nullptr;
  Renderer(const char* name, OB_UInt32 format, bool with_raster = false)
      : clazz(name, format, (behavior.with_raster = with_raster, &behavior)) {}
  OB_Error Register(OB_Library library) {
    // Has to precede the add, because RasterNew takes its behaviour from this global when the
    // engine creates the raster.
    g_raster_behavior = &behavior;
    OB_Error error = KZ_OB_Add_Module(library, &clazz.clazz.root);
    renderer = reinterpret_cast<OB_Renderer>(KZ_OB_Get_Module(library, clazz.name.c_str()));
    return error;
  }
};

// ---- open helpers --------------------------------------------------------------------------

// Bytes a mock driver with magic "MOCK" accepts.
inline const OB_Byte kMockFont[] = {'M', 'O', 'C', 'K', 0, 1, 2, 3, 4, 5, 6, 7};

// The face reads from a static array, so the bytes remain valid however long the face lives.
inline OB_Error OpenMemoryFace(OB_Library library, OB_Face* aface, OB_Int32 index = 0) {
  return KZ_OB_New_Memory_Face(library, kMockFont, sizeof kMockFont, index, aface);
}

}  // namespace mock

#endif
