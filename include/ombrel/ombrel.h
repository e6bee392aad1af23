/* Ombrel: the whole public interface. */
#ifndef OMBREL_OMBREL_H
#define OMBREL_OMBREL_H

#include "ombrel/obtypes.h"
#include "ombrel/oberrors.h"
#include "ombrel/obmodule.h"
#include "ombrel/obstream.h"
#include "ombrel/obvalid.h"
#include "ombrel/obface.h"
#include "ombrel/obcalc.h"
#include "ombrel/oblist.h"
#include "ombrel/obslot.h"
#include "ombrel/oboutline.h"
#include "ombrel/ttinterp.h"
#include "ombrel/obraster.h"
#include "ombrel/obbitmap.h"
#include "ombrel/obrender.h"
#include "ombrel/obglyph.h"
#include "ombrel/obstroke.h"
#include "ombrel/obsynth.h"

#endif
