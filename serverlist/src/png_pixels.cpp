/*
 * Turns the bytes of a PNG into tightly packed RGBA rows through gdk-pixbuf. decode_png feeds the
 * whole input to a loader limited to PNG, closes it and hands the loader's image to pixels_of,
 * which checks the layout, adds an alpha channel where there is none and copies the rows. The
 * result holds its own memory, so the loader can go when the call ends.
 */
#include "png_pixels.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <memory>

namespace ruvo_serverlist::moderation::detail {

namespace {

// Owns one GObject reference.
struct Unref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <class T>
using Owned = std::unique_ptr<T, Unref>;

std::optional<Pixels> pixels_of(GdkPixbuf* image) {
  if (gdk_pixbuf_get_colorspace(image) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(image) != 8) {
    return std::nullopt;
  }
  Owned<GdkPixbuf> with_alpha;
  // gdk_pixbuf_add_alpha makes a new image; with_alpha keeps it alive until its rows are copied.
  if (!gdk_pixbuf_get_has_alpha(image)) {
    with_alpha.reset(gdk_pixbuf_add_alpha(image, FALSE, 0, 0, 0));
    if (!with_alpha) return std::nullopt;
    image = with_alpha.get();
  }
  const int width = gdk_pixbuf_get_width(image);
  const int height = gdk_pixbuf_get_height(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  if (width <= 0 || height <= 0 || gdk_pixbuf_get_n_channels(image) != 4) return std::nullopt;
  const guint8* data = gdk_pixbuf_read_pixels(image);
  Pixels out;
  out.width = static_cast<std::uint32_t>(width);
  out.height = static_cast<std::uint32_t>(height);
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  out.rgba.resize(row * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // The stride may be wider than the pixels because of padding: a row 5 pixels wide is 20 bytes
    // here, whatever the stride says.
    std::memcpy(out.rgba.data() + row * static_cast<std::size_t>(y),
                data + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y), row);
  }
  return out;
}

}  // namespace

std::optional<Pixels> decode_png(std::string_view bytes) {
  GError* error = nullptr;
  Owned<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", &error));
  if (!loader) {
    g_clear_error(&error);
    return std::nullopt;
  }
  bool read = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                                      &error) != FALSE;
  // GLib wants the error pointer null before it is passed to another call.
  g_clear_error(&error);
  // A loader is always closed, also after a failed write.
  read = gdk_pixbuf_loader_close(loader.get(), &error) != FALSE && read;
  g_clear_error(&error);
  if (!read) return std::nullopt;
  GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());  // the loader's reference
  if (image == nullptr) return std::nullopt;
  return pixels_of(image);
}

}  // namespace ruvo_serverlist::moderation::detail
