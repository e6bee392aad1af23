// Face globals of the auto-fitter: the script byte of every glyph from the
// face's Unicode map, and the metrics of each script, made on first use.
#include "autofit/loader.h"
#include "engine/build_config.h"
#include "engine/memory.h"

namespace cfg = ombrel::build;

namespace {

// A glyph's script byte is an index into this list, so the order ties in with kDefaultClass and
// with the class numbers accepted in the load options.
constexpr AF_Script_Class kClassesCurrent[] = {&af_dummy_script_class, &af_latin_script_class,
                                               &af_cjk_script_class, &af_indic_script_class,
                                               nullptr};
constexpr AF_Script_Class kClassesOlder[] = {&af_dummy_script_class, &af_latin_script_class,
                                             &af_cjk_script_class, nullptr};

// Must match the number of entries before the closing null of the list in use.
constexpr OB_Int32 kClassCount = cfg::kCurrent ? 4 : 3;
// Byte of a glyph no range reaches, and the class that then hints it.
constexpr OB_Byte kUnassigned =
    cfg::kCurrent ? static_cast<OB_Byte>(AF_SCRIPT_LIST_NONE) : kAFScriptListNoneOlder;
// An index into the class list: the CJK class in the current list, the latin class in the older
// one.
constexpr OB_Byte kDefaultClass = cfg::kCurrent ? 2 : 1;
// Options naming a class explicitly (low 4 bits).
constexpr OB_UInt32 kOptionsClassMask = 0xF;

void Assign(AF_FaceGlobals globals, OB_UInt32 glyph_index, OB_Byte index) {
  // Glyph 0 is never claimed by a range, so it ends up with the default class.
  if (glyph_index == 0 || glyph_index >= static_cast<OB_UInt32>(globals->glyph_count)) return;
  OB_Byte& byte = globals->glyph_scripts[glyph_index];
  // The first claim stands: when two scripts reach the same glyph, the class earlier in the list
  // keeps it.
  if (byte == kUnassigned) byte = index;
}

}  // namespace

const AF_Script_Class* const af_script_class_list = cfg::kCurrent ? kClassesCurrent : kClassesOlder;

OB_Error AF_Globals_Map_Scripts(AF_FaceGlobals globals) {
  OB_Face face = globals->face;
  OB_Byte* scripts = globals->glyph_scripts;
  // The block arrives zeroed, and 0 would mean the first class, so every byte needs the unassigned
  // mark before the ranges are walked.
  for (OB_Int32 i = 0; i < globals->glyph_count; i++) scripts[i] = kUnassigned;
  OB_CharMap saved = face->charmap;

  if (KZ_OB_Select_Charmap(face, OB_ENCODING_UNICODE) == OB_Err_Ok) {
    for (OB_Int32 c = 0; c < kClassCount; c++) {
      const AF_Script_UniRangeRec* range = af_script_class_list[c]->script_uni_ranges;
      if (!range) continue;
      for (; range->first != 0 || range->last != 0; range++) {
        OB_UInt32 charcode = range->first;
        // The walk below yields only codes after the one it is given, so the first code of the
        // range is looked up separately.
        OB_UInt32 glyph_index = KZ_OB_Get_Char_Index(face, charcode);
        Assign(globals, glyph_index, static_cast<OB_Byte>(c));
        for (;;) {
          OB_UInt32 next = KZ_OB_Get_Next_Char(face, charcode, &glyph_index);
          // The walk only moves forward, so it always ends.
          if (glyph_index == 0 || next <= charcode || next > range->last) break;
          charcode = next;
          Assign(globals, glyph_index, static_cast<OB_Byte>(c));
        }
      }
    }
    if constexpr (cfg::kCurrent) {
      // The digit mark shares the byte with the class index, so code reading the index has to mask
      // it off, as AF_Globals_Script_Metrics does.
      for (OB_UInt32 code = '0'; code <= '9'; code++) {
        OB_UInt32 glyph_index = KZ_OB_Get_Char_Index(face, code);
        if (glyph_index != 0 && glyph_index < static_cast<OB_UInt32>(globals->glyph_count))
          scripts[glyph_index] |= AF_DIGIT;
      }
    }
  }

  for (OB_Int32 i = 0; i < globals->glyph_count; i++)
    if (scripts[i] == kUnassigned) scripts[i] = kDefaultClass;
  // Restored directly: a face may have had no selected map.
  face->charmap = saved;
  return OB_Err_Ok;
}

OB_Error AF_Globals_Create(OB_Face face, AF_FaceGlobals* aglobals) {
  *aglobals = nullptr;
  const OB_Int64 count = face->num_glyphs > 0 ? face->num_glyphs : 0;
  // The record and one script byte per glyph share a single block. The sum is formed in 64 bits,
  // so the size check sees the true value before it is narrowed.
  const OB_Int64 size = static_cast<OB_Int64>(sizeof(AF_FaceGlobalsRec)) + count;
  if (size > 0x7FFFFFFF) return OB_Err_Array_Too_Large;
  OB_Error error = OB_Err_Ok;
  AF_FaceGlobals globals = static_cast<AF_FaceGlobals>(
      OB_Memory_AllocZeroed(face->memory, static_cast<OB_Int32>(size), &error));
  if (error) return error;
  globals->face = face;
  globals->glyph_count = static_cast<OB_Int32>(count);
  // The bytes begin right behind the record and are released together with it.
  globals->glyph_scripts = reinterpret_cast<OB_Byte*>(globals + 1);
  AF_Globals_Map_Scripts(globals);
  *aglobals = globals;
  return OB_Err_Ok;
}

void AF_Globals_Release(void* object) {
  AF_FaceGlobals globals = static_cast<AF_FaceGlobals>(object);
  if (!globals) return;
  // The allocator is reached through the face, so the face must still exist when its globals are
  // released.
  OB_Memory memory = globals->face->memory;
  for (AF_Script_Metrics& metrics : globals->metrics) {
    if (!metrics) continue;
    // The script's own cleanup needs the metrics intact, so it runs before their block is freed.
    if (metrics->clazz && metrics->clazz->script_metrics_done)
      metrics->clazz->script_metrics_done(metrics);
    ob::Free(memory, metrics);
  }
  OB_Memory_Free(memory, globals);
}

OB_Error AF_Globals_Script_Metrics(AF_FaceGlobals globals, OB_UInt32 glyph_index, OB_UInt32 options,
                                   AF_Script_Metrics* ametrics) {
  *ametrics = nullptr;
  if (glyph_index >= static_cast<OB_UInt32>(globals->glyph_count)) return OB_Err_Invalid_Argument;

  OB_UInt32 index = globals->glyph_scripts[glyph_index] & ~AF_DIGIT;
  if constexpr (cfg::kCurrent) {
    // A class number from 1 up to the last class overrides the glyph's own script. 0 means no
    // choice, so the dummy class cannot be forced this way, and larger numbers are ignored.
    const OB_UInt32 wanted = options & kOptionsClassMask;
    if (wanted >= 1 && wanted < static_cast<OB_UInt32>(kClassCount)) index = wanted;
  } else {
    index = globals->glyph_scripts[glyph_index];
  }
  if (index >= static_cast<OB_UInt32>(kClassCount)) return OB_Err_Invalid_Argument;

  AF_Script_Class clazz = af_script_class_list[index];
  // The cache is indexed by the script id of the class, not by its place in the list. Being a
  // reference, slot writes straight into the globals.
  AF_Script_Metrics& slot = globals->metrics[clazz->script];
  if (!slot) {
    OB_Memory memory = globals->face->memory;
    OB_Error error = OB_Err_Ok;
    AF_Script_Metrics metrics = static_cast<AF_Script_Metrics>(
        OB_Memory_AllocZeroed(memory, clazz->script_metrics_size, &error));
    if (error) return error;
    metrics->clazz = clazz;
    if (clazz->script_metrics_init) {
      error = clazz->script_metrics_init(metrics, globals->face);
      if (error) {
        // After a failed init the cleanup hook sees the partly built metrics. The slot stays null,
        // so the next request tries again.
        if (clazz->script_metrics_done) clazz->script_metrics_done(metrics);
        OB_Memory_Free(memory, metrics);
        return error;
      }
    }
    // Stored only once init has succeeded, so later glyphs of the same script share these metrics.
    slot = metrics;
  }
  *ametrics = slot;
  return OB_Err_Ok;
}

bool AF_Globals_Glyph_Is_Digit(AF_FaceGlobals globals, OB_UInt32 glyph_index) {
  if constexpr (!cfg::kCurrent) return false;
  if (glyph_index >= static_cast<OB_UInt32>(globals->glyph_count)) return false;
  return (globals->glyph_scripts[glyph_index] & AF_DIGIT) != 0;
}
