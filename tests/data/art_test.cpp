// The art as the game ships it: every sprite configuration that names a
// picture finds it in the built-in package, and the picture rasterises at
// the sprite's size into something visible (a broken or empty file would
// leave a hole in the game where its sprite is drawn).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/content.h"
#include "engine/engine.h"
#include "engine/picture.h"
#include "engine/sprite.h"

namespace {

namespace fs = std::filesystem;

TEST(ArtTest, EverySpritesPictureRasterisesAtItsSize) {
  engine::Engine e;
  const fs::path base = fs::path(GAME_DATA_DIR) / "base";
  e.content().Mount(base);
  int pictures = 0;
  for (const auto& entry : fs::recursive_directory_iterator(base / "Assets" / "Sprites")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".asset") continue;
    const std::string address = fs::relative(entry.path(), base).generic_string();
    SCOPED_TRACE(address);
    const engine::Sprite* sprite = e.content().Load<engine::Sprite>(address);
    ASSERT_NE(sprite, nullptr);
    if (sprite->image.empty()) continue;  // drawn as a rectangle of its colour
    ++pictures;
    ASSERT_TRUE(e.content().Exists(sprite->image)) << sprite->image;
    const int width = static_cast<int>(sprite->rect.z);
    const int height = static_cast<int>(sprite->rect.w);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    engine::RgbaImage image;
    std::string why;
    ASSERT_TRUE(engine::DecodePicture(e.content().ReadFile(sprite->image), image, &why, width, height))
        << sprite->image << ": " << why;
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    bool visible = false;
    for (size_t i = 3; i < image.pixels.size() && !visible; i += 4) visible = image.pixels[i] > 0;
    EXPECT_TRUE(visible) << sprite->image << " is see-through all over";
  }
  EXPECT_GT(pictures, 0);
}

}  // namespace
