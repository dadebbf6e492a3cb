// Path evaluation: selecting into objects, series, images, dates, times,
// pairs and tuples, calling functions with refinements, and set-paths.
#pragma once

#include <cstdint>

#include "core/Cell.h"

namespace tovan {

void eval_path(Cell& out, const Cell& path, const Cell& block, int64_t& index);
void eval_get_path(Cell& out, const Cell& path);
void eval_set_path(Cell& out, const Cell& path, const Cell& block, int64_t& index);

// Hooks for value kinds whose records live in higher layers (images,
// structures); without them such selections raise invalid-path.
struct PathHooks {
    bool (*image_pick)(Cell& out, const Cell& image, const Cell& selector, bool get_only);
    bool (*image_poke)(const Cell& image, const Cell& selector, const Cell& value);
    bool (*struct_field)(Cell& out, const Cell& structure, const Cell& selector);
    bool (*struct_store)(const Cell& structure, const Cell& selector, const Cell& value);
};
void install_path_hooks(const PathHooks& hooks);
// Sets only the image selectors, keeping the other hooks.
void install_image_path_hooks(decltype(PathHooks::image_pick) pick,
                              decltype(PathHooks::image_poke) poke);
// Sets only the structure selectors, keeping the other hooks.
void install_struct_path_hooks(decltype(PathHooks::struct_field) field,
                               decltype(PathHooks::struct_store) store);

} // namespace tovan
