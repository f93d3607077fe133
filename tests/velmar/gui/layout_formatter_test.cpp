// The layout formatter, the progress label sizes, the message box's title
// and the command-line table, all without a display: widgets here are
// stand-ins that only keep the rectangle they are given.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gui/command_line.h"
#include "gui/dialog_progress.h"
#include "gui/formatter.h"
#include "gui/msg_box.h"
#include "stdext/cmd_line.h"

using namespace gui;

namespace {

// A widget that records where it was put; it may be hidden.
class stand_in_t : public label_t {
 public:
  explicit stand_in_t(bool visible = true) : visible_(visible) {}
  rect_t get_rect() override { return rect_; }
  void set_rect(const rect_t& rect) override { rect_ = rect; }
  bool is_visible() override { return visible_; }

 private:
  // The -1 values match no expected rectangle, so a widget that layout() did not place fails its
  // comparison.
  rect_t rect_{-1, -1, -1, -1};
  bool visible_;
};

// A container without a window and helpers to add stand-ins.
struct layout_t {
  container_t container{nullptr};
  stand_in_t* widget(bool visible = true) {
    // The caller only borrows this pointer. It stays usable after add_widget, so a test can read
    // the rectangle once layout() has run, but must not delete it.
    auto* w = new stand_in_t(visible);
    container.add_widget(w);
    return w;
  }
};

}  // namespace

// The 384-wide first row sets the total width: 12 + 384 + 12 = 408. Right alignment then gives x =
// 408 - 12 - 75 = 321, and centring gives (408 - 75) / 2 = 166.5, cut to 166. The second row
// starts at y = 12 + 20 + 12 = 44.
TEST(LayoutFormatter, PlacesRowsByContextAndAlignment) {
  struct case_t {
    const char* what;
    int width_before;  // width of one widget on an earlier row (0: none)
    int alignment;     // of the widget under test, which starts a row
    rect_t expected;   // of the 75 x 24 widget under test
  };
  const case_t cases[] = {
      {"left on a fresh row", 384, layout_context_t::align_left, {12, 44, 75, 24}},
      {"right after a 384-wide row", 384, layout_context_t::align_right, {321, 44, 75, 24}},
      {"centred after a 384-wide row", 384, layout_context_t::align_centre, {166, 44, 75, 24}},
  };
  for (const auto& c : cases) {
    layout_t l;
    l.container << fmt::size(c.width_before, 20);
    l.widget();
    // The manipulators change the context that the next widget takes, so they must come before the
    // widget they describe.
    l.container << fmt::new_line() << fmt::size(75, 24) << fmt::alignment(c.alignment);
    stand_in_t* w = l.widget();
    // Ends the row so that its height enters the total. Without it the 24 + 12 below y = 44 would
    // be left out.
    l.container << fmt::new_line();
    const extent_t size = l.container.layout();
    EXPECT_EQ(w->get_rect(), c.expected) << c.what;
    EXPECT_EQ(size, (extent_t{408, 44 + 24 + 12})) << c.what;
  }
}

// Each visible 75-wide button moves the next one by 75 + 12 = 87, while the hidden one moves
// nothing, so the third button added stands at 99.
TEST(LayoutFormatter, RowOfButtonsAndHiddenWidgetsTakeNoRoom) {
  layout_t l;
  l.container << fmt::size(75, 24);
  stand_in_t* a = l.widget();
  l.widget(false);
  stand_in_t* c = l.widget();
  stand_in_t* d = l.widget();
  const extent_t size = l.container.layout();
  EXPECT_EQ(a->get_rect().x, 12);
  EXPECT_EQ(c->get_rect().x, 12 + 87);
  EXPECT_EQ(d->get_rect().x, 12 + 2 * 87);
  EXPECT_EQ(size.width, 12 + 3 * (75 + 12));  // 273: three widgets, the hidden one not counted
  // No new_line() ends this row, so its 24 is not in the height and only the top margin of 12
  // remains. The width does count the open row.
  EXPECT_EQ(size.height, 12);
}

// A size set between push() and pop() is dropped at the pop: after the 384 x 30 header, the next
// widget is back to the width of 192 and the height of 20. Rows follow at 12 + 30 + 12 = 54, 54 +
// 20 + 12 = 86 and 86 + 2 + 12 = 100.
TEST(LayoutFormatter, PushPopAndFillWidthKeepTheOuterContext) {
  layout_t l;
  l.container << fmt::width(192) << fmt::push() << fmt::size(384, 30);
  stand_in_t* header = l.widget();
  l.container << fmt::new_line() << fmt::pop();
  stand_in_t* after_pop = l.widget();
  l.container << fmt::new_line() << fmt::push() << fmt::height(2) << fmt::fill_width();
  stand_in_t* line = l.widget();
  l.container << fmt::new_line() << fmt::pop();
  stand_in_t* last = l.widget();
  l.container.layout();
  EXPECT_EQ(header->get_rect(), (rect_t{12, 12, 384, 30}));
  EXPECT_EQ(after_pop->get_rect(), (rect_t{12, 54, 192, 20}));
  // fill_width() takes the width of the whole layout less both margins. The header made that 408,
  // so the line gets 384 although the outer width is 192.
  EXPECT_EQ(line->get_rect(), (rect_t{12, 86, 408 - 24, 2}));
  EXPECT_EQ(last->get_rect(), (rect_t{12, 100, 192, 20}));
}

// The pattern is the text of the asserted expression, so renaming context_ or building without
// assertions makes this test fail.
TEST(LayoutFormatterDeathTest, PopWithoutPushStopsTheProgram) {
  EXPECT_DEATH(
      {
        formatter_t f;
        f.pop();
      },
      "!context_.empty\\(\\)");
}

TEST(ProgressDialog, LabelSizeFollowsTheTextLength) {
  struct case_t {
    std::size_t characters;
    extent_t size;
  };
  // The heights fit one 20-pixel row per 54 characters begun, plus one at an exact multiple: 108 /
  // 54 + 1 = 3 rows, 60. On a single row the width falls by 144 per 27 characters, so 53 give 432
  // - 282.67, cut to 149. From 54 on it is 432 again.
  const case_t cases[] = {
      {0, {432, 20}}, {27, {288, 20}}, {53, {149, 20}}, {54, {432, 40}}, {100, {432, 40}}, {108, {432, 60}},
  };
  for (const auto& c : cases) EXPECT_EQ(progress_label_size(c.characters), c.size) << c.characters;
}

namespace {

// Kept outside the test because record_box is a plain function and can capture nothing.
std::vector<std::wstring> shown_titles;
int record_box(int, const std::wstring&, const std::wstring& title) {
  shown_titles.push_back(title);
  return 0;
}

}  // namespace

TEST(MessageBox, ShowsOnceWhenDestroyedWithTheDefaultTitleForAnEmptyOne) {
  const message_box_fn previous = set_message_box_function(&record_box);
  shown_titles.clear();
  {
    // The inner block matters: the box is shown by its destructor, so it must end before the
    // titles are compared.
    msg_box_t box;
    box << L"No serial port selected";
  }
  {
    msg_box_t box(L"Own title");
    box << L"x";
  }
  // The replaced function is global state and is put back for the tests that follow.
  set_message_box_function(previous);
  EXPECT_EQ(shown_titles, (std::vector<std::wstring>{L"Velm display upgrade", L"Own title"}));
}

TEST(CommandLine, TableListsTheInputFileAndTheParametersFromTheLastRegistered) {
  wxCmdLineEntryDesc table[cmd_line_table_size];
  describe_command_line(table);
  EXPECT_EQ(table[0].kind, wxCMD_LINE_PARAM);
  EXPECT_STREQ(table[0].description, "input file");
  // The last registered parameter comes first, so registering a new one shifts these entries.
  const char* expected[] = {"emulate-speed", "emulate", "debug"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(table[i + 1].kind, wxCMD_LINE_OPTION);
    EXPECT_STREQ(table[i + 1].longName, expected[i]);
    EXPECT_GT(std::strlen(table[i + 1].description), 20u) << expected[i];
    EXPECT_EQ(table[i + 1].flags, wxCMD_LINE_PARAM_OPTIONAL);
  }
  EXPECT_EQ(table[4].kind, wxCMD_LINE_NONE);

  // The usage text gives each option its description.
  wxCmdLineParser parser(table, 0, static_cast<char**>(nullptr));
  const std::string usage = parser.GetUsageString().utf8_string();
  for (const char* line :
       {"--emulate-speed=<str>", "divide the replay's delays by this number (default 1)", "--emulate=<str>",
        "replay the named trace file instead of opening a serial port", "--debug=<str>",
        "non-zero: offer the firmware choice and the Debug and Help buttons"})
    EXPECT_NE(usage.find(line), std::string::npos) << line << "\n" << usage;
}

// Registers `count` more parameters for the life of the object, and unlinks
// them in reverse order.
class extra_parameters_t {
 public:
  explicit extra_parameters_t(int count) {
    for (int i = 0; i < count; ++i)
      added_.push_back(std::make_unique<cmd_line_param_t<int>>(L"extra" + std::to_wstring(i), L"", 0));
  }
  // Popped one by one from the back because a vector's own destructor does not promise an order.
  ~extra_parameters_t() {
    while (!added_.empty()) added_.pop_back();
  }

 private:
  // Held by pointer so that a registered parameter keeps its address while the vector grows.
  std::vector<std::unique_ptr<cmd_line_param_t<int>>> added_;
};

TEST(CommandLineDeathTest, EighteenParametersFitAndANineteenthStopsNamingTheSourceAndLine) {
  {
    // With the program's own three this makes 18 options. Behind the input file they fill entries
    // 0 to 18, and the terminator takes the last one. The block unlinks them before the next check
    // adds its sixteen.
    extra_parameters_t fifteen(15);
    wxCmdLineEntryDesc table[cmd_line_table_size];
    describe_command_line(table);
    EXPECT_EQ(table[cmd_line_table_size - 1].kind, wxCMD_LINE_NONE);
  }
  EXPECT_DEATH(
      {
        extra_parameters_t sixteen(16);
        wxCmdLineEntryDesc table[cmd_line_table_size];
        describe_command_line(table);
      },
      "Assertion failed: cmd_line_index \\+ 1 < sizeof\\(cmdLineDesc\\) / sizeof\\(wxCmdLineEntryDesc\\), "
      "file velmar/gui/command_line.cpp, line [0-9]+");
}

TEST(CommandLine, ValuesReachTheParametersAndABadNumberFails) {
  struct case_t {
    std::vector<const char*> arguments;
    bool accepted;
    int debug;
    std::wstring emulate;
    int speed;
    std::wstring input;
  };
  const case_t cases[] = {
      {{}, true, 0, L"", 1, L""},
      {{"--debug=1", "--emulate=trace.txt", "--emulate-speed=4", "file.abc"},
       true,
       1,
       L"trace.txt",
       4,
       L"file.abc"},
      {{"--emulate-speed=fast"}, false, 0, L"", 1, L""},
  };
  for (const auto& c : cases) {
    wxCmdLineEntryDesc table[cmd_line_table_size];
    describe_command_line(table);
    std::vector<const char*> argv{"Velmar"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    wxCmdLineParser parser(table, static_cast<int>(argv.size()), const_cast<char**>(argv.data()));
    // Parsing succeeds even for "fast", because the table declares the options as strings. The bad
    // number is refused later, by apply_command_line.
    ASSERT_EQ(parser.Parse(false), 0);
    std::wstring input;
    EXPECT_EQ(apply_command_line(parser, input), c.accepted);
    // For a refused command line only the result is checked, so the other values in that case are
    // placeholders.
    if (c.accepted) {
      EXPECT_EQ(cmd_line_debug.value(), c.debug);
      EXPECT_EQ(cmd_line_emulate.value(), c.emulate);
      EXPECT_EQ(cmd_line_emulate_speed.value(), c.speed);
      EXPECT_EQ(input, c.input);
    }
    // The parameters are globals that outlive the parser. Putting the defaults back keeps one
    // case's values out of the next and out of other tests.
    cmd_line_debug.parse(L"0");
    cmd_line_emulate.parse(L"");
    cmd_line_emulate_speed.parse(L"1");
  }
}
