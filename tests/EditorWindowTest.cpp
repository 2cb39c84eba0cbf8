// The main window: sizes and limits, the canvas scaling, module places from
// the skin and their fallbacks, themes, and the order of the display
// refresh.

#include "EditorFixture.h"

#include "editor/EditorLayout.h"

TEST_F (EditorFixture, OpensAtTheEmbeddedCanvasSize)
{
    auto& e = open();
    EXPECT_EQ (e.getWidth(), 1544);
    EXPECT_EQ (e.getHeight(), 944);
}
