#include "linux/wayland/sway_tree.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// A GET_TREE reply cut down to what matters: outputs, workspaces, a split, a floating view and
// an XWayland one, as sway 1.7 writes them.
constexpr const char* tree = R"({
  "id": 1, "type": "root", "name": "root", "nodes": [
    { "id": 2, "type": "output", "name": "__i3", "nodes": [
      { "id": 3, "type": "workspace", "name": "__i3_scratch", "nodes": [], "floating_nodes": [] } ] },
    { "id": 4, "type": "output", "name": "HEADLESS-1", "nodes": [
      { "id": 5, "type": "workspace", "name": "1", "nodes": [
        { "id": 6, "type": "con", "name": null, "layout": "splitv", "nodes": [
          { "id": 7, "type": "con", "name": "~", "pid": 2871, "app_id": "foot", "shell": "xdg_shell", "nodes": [] },
          { "id": 8, "type": "con", "name": "~", "pid": 2990, "app_id": "foot", "shell": "xdg_shell", "nodes": [] } ] },
        { "id": 9, "type": "con", "name": "xterm", "pid": 3001, "app_id": null, "shell": "xwayland",
          "window_properties": { "class": "XTerm", "instance": "xterm", "title": "xterm" }, "nodes": [] } ],
        "floating_nodes": [
          { "id": 10, "type": "floating_con", "name": "GTK Demo", "pid": 2872, "app_id": "org.gtk.Demo4",
            "shell": "xdg_shell", "nodes": [] } ] } ] } ] })";

TEST(SwayTreeTest, ReadsEveryViewWithItsProcess)
{
    const auto views = parseSwayViews(tree);
    const std::vector<SwayView> expected { { 2871, "foot", "~", false }, { 2990, "foot", "~", false },
        { 3001, "XTerm", "xterm", true }, { 2872, "org.gtk.Demo4", "GTK Demo", false } };
    EXPECT_EQ(views, expected);
    EXPECT_TRUE(parseSwayViews("").empty());
    EXPECT_TRUE(parseSwayViews("[1, 2]").empty());
    EXPECT_TRUE(parseSwayViews(R"({"type": "con", "pid": "12", "nodes": 5})").empty());
}

WindowRecord toplevel(std::string appId, std::string title)
{
    WindowRecord record;
    record.origin = WindowRecord::Origin::toplevel;
    record.appId = std::move(appId);
    record.title = std::move(title);
    return record;
}

TEST(SwayTreeTest, MatchesToplevelsToViewsByAppIdAndTitle)
{
    const auto views = parseSwayViews(tree);
    struct Case {
        const char* what;
        std::vector<WindowRecord> toplevels;
        std::vector<pid_t> pids;
        std::vector<bool> xwayland;
    };
    const std::vector<Case> cases {
        { "each view answers for one toplevel", { toplevel("foot", "~"), toplevel("foot", "~") }, { 2871, 2990 },
            { false, false } },
        { "a title sway has not seen yet still finds its app id", { toplevel("org.gtk.Demo4", "Widget Factory") },
            { 2872 }, { false } },
        { "the title decides first", { toplevel("foot", "htop"), toplevel("org.gtk.Demo4", "GTK Demo") },
            { 2871, 2872 }, { false, false } },
        { "XWayland views are known as such", { toplevel("XTerm", "xterm") }, { 3001 }, { true } },
        { "no view, no owner", { toplevel("org.kde.kate", "notes"), toplevel("", "~") }, { 0, 0 }, { false, false } },
        { "more toplevels than views", { toplevel("foot", "~"), toplevel("foot", "~"), toplevel("foot", "~") },
            { 2871, 2990, 0 }, { false, false, false } },
    };
    for (const auto& c : cases) {
        const auto owners = matchSwayOwners(c.toplevels, views);
        ASSERT_EQ(owners.size(), c.toplevels.size()) << c.what;
        for (std::size_t i = 0; i < owners.size(); ++i) {
            EXPECT_EQ(owners[i].pid, c.pids[i]) << c.what << " #" << i;
            EXPECT_EQ(owners[i].xwayland, c.xwayland[i]) << c.what << " #" << i;
        }
    }
}

TEST(SwayTreeTest, NoAnswerFromASocketThatIsNotSways)
{
    EXPECT_TRUE(readSwayViews("", std::chrono::milliseconds(100)).empty());
    EXPECT_TRUE(readSwayViews("/nonexistent/sway-ipc.sock", std::chrono::milliseconds(100)).empty());
}

} // namespace
} // namespace corvane
