// The stages of chapters 1 and 2 as the designers wrote them: every list the
// stage needs is there, every index a chapter event or a cut clip names is
// inside its list, and every section is a mesh that builds.
#include <gtest/gtest.h>

#include <string>

#include "engine/content.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/mesh.h"
#include "run/chapter_config.h"
#include "stage/bg_ctrl.h"

namespace {

// A failed ASSERT leaves only this helper, so the caller goes on to the next mesh; what tells the
// two kinds apart in the output.
void ExpectMeshOn(const engine::GameObject* templ, const std::string& what) {
  ASSERT_NE(templ, nullptr) << what;
  auto* renderer = templ->GetComponent<engine::MeshRenderer>();
  ASSERT_NE(renderer, nullptr) << what;
  ASSERT_NE(renderer->mesh.get(), nullptr) << what;
  // A mesh that cannot be built reports its reason in error instead of throwing, so the text has
  // to be checked along with the counts.
  const engine::MeshGeometry& g = renderer->mesh->geometry();
  EXPECT_EQ(g.error, "") << what;
  EXPECT_GT(g.triangles.size(), 0u) << what;
  EXPECT_EQ(g.triangles.size() % 3, 0u) << what;
  EXPECT_EQ(g.normals.size(), g.vertices.size()) << what;
}

TEST(StageData, EachChaptersStageIsCompleteAndItsIndexesFit) {
  for (const char* chapter : {"Assets/Data/Chapters/Chapter1.asset", "Assets/Data/Chapters/Chapter2.asset"}) {
    SCOPED_TRACE(chapter);
    // A new engine for each chapter keeps loaded assets and counted errors apart. The log capture
    // starts before the content is mounted, so errors from loading count at the end.
    engine::Engine e;
    engine::LogCapture log;
    e.content().MountAll(GAME_DATA_DIR);
    auto* config = e.content().Load<game::ChapterConfig>(chapter);
    ASSERT_NE(config, nullptr);
    auto* bg = e.content().Load<game::BackgroundConfig>(config->bgRefer);
    ASSERT_NE(bg, nullptr);
    EXPECT_GT(bg->sectionLoopCount, 0);
    // The indexes below point into these lists. An ASSERT here ends the whole test, so a gap in
    // the first chapter leaves the second unchecked.
    ASSERT_FALSE(bg->bgSections.empty());
    ASSERT_FALSE(bg->bgCameraSettings.empty());
    ASSERT_FALSE(bg->postEffects.empty());
    ASSERT_FALSE(bg->phaseList.empty());
    ASSERT_FALSE(bg->bgClips.empty());
    for (const game::BgSection& s : bg->bgSections) {
      EXPECT_GT(s.loopLength, 0);
      ExpectMeshOn(s.prefab.get(), "section");
      ExpectMeshOn(s.plane.get(), "plane");
    }
    // A negative index is refused, so −1 cannot stand for "none" in the data.
    auto within = [](int index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; };
    for (const game::BgClip& clip : bg->bgClips) {
      EXPECT_FALSE(clip.animClip.loop);
      EXPECT_GT(clip.animClip.length, 0);
      EXPECT_TRUE(within(clip.bgCamIndex, bg->bgCameraSettings.size()));
      EXPECT_TRUE(within(clip.colorPhaseIndex, bg->phaseList.size()));
      EXPECT_TRUE(within(clip.changeSectionIndex, bg->bgSections.size()));
      EXPECT_TRUE(within(clip.postEffectIndex, bg->postEffects.size()));
      // Curves name their target field by a string, which the compiler cannot check; a misspelt
      // name is found only by this lookup.
      for (const engine::AnimatorCurve& c : clip.animClip.curves) {
        EXPECT_EQ(c.component, "BgCtrl");
        EXPECT_NE(game::BgCtrl::StaticClass().FindField(c.property), nullptr) << c.property;
      }
    }
    using game::DoActionType;
    int stageEvents = 0;
    for (const game::ChapterEvent& ev : config->chapterEvents) {
      size_t size = 0;
      // The action type decides which list actionIndex counts in. Other types leave through
      // continue, so they are neither checked nor counted.
      switch (ev.doActionType) {
        case DoActionType::BgPlayCut: size = bg->bgClips.size(); break;
        case DoActionType::BgPlayCam:
        case DoActionType::ZoomCamera: size = bg->bgCameraSettings.size(); break;
        case DoActionType::BgPlayColor: size = bg->phaseList.size(); break;
        case DoActionType::ChangeBgSection: size = bg->bgSections.size(); break;
        default: continue;
      }
      ++stageEvents;
      EXPECT_TRUE(within(ev.actionIndex, size)) << static_cast<int>(ev.doActionType);
    }
    // Guards against a pass in which no event was checked at all.
    EXPECT_GT(stageEvents, 0);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
  }
}

TEST(StageData, AMeshOfBadIndexesIsRefusedWithItsReason) {
  engine::Engine e;
  engine::Mesh mesh;
  mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // Three vertices allow indexes 0 to 2, so 3 is the first one outside.
  mesh.triangles = {0, 1, 3};
  EXPECT_NE(mesh.geometry().error.find("triangle index 3 is outside its 3 vertices"), std::string::npos);
  EXPECT_TRUE(mesh.geometry().vertices.empty());
  mesh.triangles = {0, 1};
  // The geometry was already built by the reads above, so the mesh has to be told of the change
  // before it is read again.
  mesh.MarkChanged();
  EXPECT_NE(mesh.geometry().error.find("multiple of 3"), std::string::npos);
  mesh.triangles = {0, 1, 2};
  mesh.shapes.resize(1);  // a unit box: 6 faces of 2 triangles
  mesh.MarkChanged();
  const engine::MeshGeometry& g = mesh.geometry();
  EXPECT_EQ(g.error, "");
  EXPECT_EQ(g.triangles.size(), 3u + 36u);
  // The bounds cover both sources: −0.5 comes from the box, while 1 comes from the triangle's
  // third vertex, as the box reaches only 0.5.
  EXPECT_FLOAT_EQ(g.boundsMin.x, -0.5f);
  EXPECT_FLOAT_EQ(g.boundsMax.y, 1);
}

}  // namespace
