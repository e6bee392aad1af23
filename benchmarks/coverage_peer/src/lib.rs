//! The second peer of the render benchmark: glyph outlines from ttf-parser drawn by
//! ab_glyph_rasterizer into a coverage buffer of the glyph's pixel box, with a C entry.

use ab_glyph_rasterizer::{point, Point, Rasterizer};
use std::os::raw::c_int;

/// A parsed face over a copy of the font's bytes, with the rasterizer and the
/// coverage buffer reused from glyph to glyph.
pub struct Peer {
    face: ttf_parser::Face<'static>,
    _data: Box<[u8]>,
    rasterizer: Rasterizer,
    pixels: Vec<u8>,
}

/// Turns outline commands in font units into rasterizer calls in pixels, y down,
/// relative to the box's top left corner.
struct Builder<'a> {
    rasterizer: &'a mut Rasterizer,
    scale: f32,
    left: f32,
    top: f32,
    start: Point,
    last: Point,
}

impl Builder<'_> {
    fn map(&self, x: f32, y: f32) -> Point {
        point(x * self.scale - self.left, self.top - y * self.scale)
    }
}

impl ttf_parser::OutlineBuilder for Builder<'_> {
    fn move_to(&mut self, x: f32, y: f32) {
        self.start = self.map(x, y);
        self.last = self.start;
    }
    fn line_to(&mut self, x: f32, y: f32) {
        let p = self.map(x, y);
        self.rasterizer.draw_line(self.last, p);
        self.last = p;
    }
    fn quad_to(&mut self, x1: f32, y1: f32, x: f32, y: f32) {
        let (c, p) = (self.map(x1, y1), self.map(x, y));
        self.rasterizer.draw_quad(self.last, c, p);
        self.last = p;
    }
    fn curve_to(&mut self, x1: f32, y1: f32, x2: f32, y2: f32, x: f32, y: f32) {
        let (c1, c2, p) = (self.map(x1, y1), self.map(x2, y2), self.map(x, y));
        self.rasterizer.draw_cubic(self.last, c1, c2, p);
        self.last = p;
    }
    fn close(&mut self) {
        if self.last != self.start {
            self.rasterizer.draw_line(self.last, self.start);
        }
        self.last = self.start;
    }
}

/// Parses face `index` of `size` bytes at `data` (copied); null when they are not a font.
///
/// # Safety
/// `data` points to `size` readable bytes.
#[no_mangle]
pub unsafe extern "C" fn coverage_peer_open(data: *const u8, size: usize, index: u32) -> *mut Peer {
    if data.is_null() {
        return std::ptr::null_mut();
    }
    let copy: Box<[u8]> = std::slice::from_raw_parts(data, size).into();
    // The face borrows the boxed bytes, which live as long as the peer and never move.
    let bytes: &'static [u8] = std::slice::from_raw_parts(copy.as_ptr(), copy.len());
    match ttf_parser::Face::from_slice(bytes, index) {
        Ok(face) => Box::into_raw(Box::new(Peer {
            face,
            _data: copy,
            rasterizer: Rasterizer::new(0, 0),
            pixels: Vec::new(),
        })),
        Err(_) => std::ptr::null_mut(),
    }
}

/// # Safety
/// `peer` comes from `coverage_peer_open` (or is null) and is not used afterwards.
#[no_mangle]
pub unsafe extern "C" fn coverage_peer_close(peer: *mut Peer) {
    if !peer.is_null() {
        drop(Box::from_raw(peer));
    }
}

/// # Safety
/// `peer` comes from `coverage_peer_open`.
#[no_mangle]
pub unsafe extern "C" fn coverage_peer_num_glyphs(peer: *const Peer) -> c_int {
    c_int::from((*peer).face.number_of_glyphs())
}

/// Renders glyph `glyph` at `ppem` pixels per em into the peer's coverage buffer
/// (one byte a pixel, rows top down); stores the box's width, height, left and
/// top and returns the height, 0 for a glyph without ink.
///
/// # Safety
/// `peer` comes from `coverage_peer_open`; the out pointers are valid or null.
#[no_mangle]
pub unsafe extern "C" fn coverage_peer_render(
    peer: *mut Peer,
    glyph: u16,
    ppem: f32,
    width: *mut c_int,
    height: *mut c_int,
    left: *mut c_int,
    top: *mut c_int,
) -> c_int {
    let peer = &mut *peer;
    let id = ttf_parser::GlyphId(glyph);
    let scale = ppem / f32::from(peer.face.units_per_em());
    let bbox = match peer.face.glyph_bounding_box(id) {
        Some(b) => b,
        None => return 0,
    };
    let x0 = (f32::from(bbox.x_min) * scale).floor();
    let x1 = (f32::from(bbox.x_max) * scale).ceil();
    let y0 = (f32::from(bbox.y_min) * scale).floor();
    let y1 = (f32::from(bbox.y_max) * scale).ceil();
    let (w, h) = ((x1 - x0) as usize, (y1 - y0) as usize);
    if w == 0 || h == 0 {
        return 0;
    }
    peer.rasterizer.reset(w, h);
    let mut builder = Builder {
        rasterizer: &mut peer.rasterizer,
        scale,
        left: x0,
        top: y1,
        start: point(0.0, 0.0),
        last: point(0.0, 0.0),
    };
    if peer.face.outline_glyph(id, &mut builder).is_none() {
        return 0;
    }
    peer.pixels.clear();
    peer.pixels.resize(w * h, 0);
    let pixels = &mut peer.pixels;
    peer.rasterizer.for_each_pixel(|i, c| {
        pixels[i] = (c.min(1.0) * 255.0 + 0.5) as u8;
    });
    for (p, v) in [(width, w as c_int), (height, h as c_int), (left, x0 as c_int), (top, y1 as c_int)] {
        if !p.is_null() {
            *p = v;
        }
    }
    h as c_int
}

/// The coverage of the last rendered glyph.
///
/// # Safety
/// `peer` comes from `coverage_peer_open`.
#[no_mangle]
pub unsafe extern "C" fn coverage_peer_pixels(peer: *const Peer) -> *const u8 {
    (*peer).pixels.as_ptr()
}
