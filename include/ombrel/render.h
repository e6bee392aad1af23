/* Ombrel: renderer lookup, renderer choice and rendering a loaded glyph. */
#ifndef OMBREL_OMBREL_RENDER_H
#define OMBREL_OMBREL_RENDER_H

#include "ombrel/module.h"

OB_BEGIN_HEADER

OB_EXPORT OB_Renderer KZ_OB_Get_Renderer(OB_Library library, OB_UInt32 format);
OB_EXPORT OB_Error KZ_OB_Set_Renderer(OB_Library library, OB_Renderer renderer,
                                      OB_UInt32 num_params, OB_Parameter* parameters);
OB_EXPORT OB_Error KZ_OB_Render_Glyph(OB_GlyphSlot slot, OB_UInt32 render_mode);

OB_END_HEADER

#endif
