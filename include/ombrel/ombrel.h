/* Ombrel: the whole public interface. */
#ifndef OMBREL_OMBREL_OMBREL_H
#define OMBREL_OMBREL_OMBREL_H

#include "ombrel/bitmap.h"
#include "ombrel/errors.h"
#include "ombrel/face.h"
#include "ombrel/fixed_point.h"
#include "ombrel/format_queries.h"
#include "ombrel/glyph.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/incremental.h"
#include "ombrel/list.h"
#include "ombrel/module.h"
#include "ombrel/outline.h"
#include "ombrel/raster.h"
#include "ombrel/render.h"
#include "ombrel/stream.h"
#include "ombrel/stroker.h"
#include "ombrel/synthesis.h"
#include "ombrel/truetype_interpreter.h"
#include "ombrel/type1_tables.h"
#include "ombrel/types.h"

#endif
