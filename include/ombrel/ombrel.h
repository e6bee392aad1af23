/* Ombrel: the whole public interface. */
#ifndef OMBREL_OMBREL_OMBREL_H
#define OMBREL_OMBREL_OMBREL_H

#include "ombrel/types.h"
#include "ombrel/errors.h"
#include "ombrel/module.h"
#include "ombrel/stream.h"
#include "ombrel/validator.h"
#include "ombrel/face.h"
#include "ombrel/fixed_point.h"
#include "ombrel/list.h"
#include "ombrel/glyph_slot.h"
#include "ombrel/outline.h"
#include "ombrel/truetype_interpreter.h"
#include "ombrel/raster.h"
#include "ombrel/bitmap.h"
#include "ombrel/render.h"
#include "ombrel/glyph.h"
#include "ombrel/stroker.h"
#include "ombrel/synthesis.h"

#endif
