// The layout reader: what a layout builds, and every way reading one fails.
#include "test_forms.h"

namespace {

using vcl::Application;

// Registers small layout texts, builds a TTestForm from each and checks either the finished form
// or the error that stopped it. The text goes through Layout, which returns a fresh resource name,
// and the form's constructor passes that name to LoadLayout, so reading happens while the form is
// still under construction. A failure therefore leaves as an exception from the constructor and no
// form pointer ever reaches the test. Leaks show in two shared counts: g_live_controls for the
// test controls and Application's component count for the forms it owns.
class LayoutReaderTest : public VclTest {};

// One layout covers the value forms together: sets, quoted strings with character codes, negative
// numbers, identifiers, dotted font properties and handler names. Box2 stands after the timer so
// that something is still unread when Box1 is complete, which gives the Loaded checks below their
// meaning.
TEST_F(LayoutReaderTest, BuildsNestedComponentsWithTheirStoredSettings) {
  std::string name = Layout(R"(object Form1: TTestForm
  BorderIcons = [biSystemMenu, biHelp]
  BorderStyle = bsDialog
  Caption = 'It''s ' + #20320#22909 +
    ' 宋体'
  ClientHeight = 58
  ClientWidth = 306
  Color = clBtnFace
  Font.Charset = GB2312_CHARSET
  Font.Height = -13
  Font.Name = '宋体'
  Font.Style = []
  Position = poDesktopCenter
  OnShow = FormShow
  object Box1: TBox
    Top = 38
    Width = 306
    Depth = -7
    Align = alBottom
    Color = 15790320
    object Text1: TText
      Caption = #55357#56832'x'
      Flags = [fsBold, fsItalic]
      ParentFont = False
      Font.Color = clGray
      Visible = True
    end
  end
  object Timer1: TTimer
    Interval = 500
    OnTimer = Timer1Timer
  end
  object Box2: TBox
  end
end
)");
  auto* form = new TTestForm(Application, name);
  EXPECT_EQ(form->Name().str(), "Form1");
  // A doubled quote inside a string stands for one quote, the codes 20320 and 22909 are the two
  // characters 你好, and the plus sign carries the string over to the next line.
  EXPECT_EQ(form->Caption().str(), "It's 你好 宋体");
  EXPECT_EQ(form->ClientWidth(), 306);
  EXPECT_EQ(form->ClientHeight(), 58);
  EXPECT_EQ(form->BorderStyle(), vcl::TFormBorderStyle::bsDialog);
  EXPECT_EQ(form->BorderIcons(), vcl::biSystemMenu | vcl::biHelp);
  EXPECT_EQ(form->Position(), vcl::TPosition::poDesktopCenter);
  EXPECT_EQ(form->Color(), vcl::clBtnFace);
  EXPECT_EQ(form->Font().charset, vcl::GB2312_CHARSET);
  EXPECT_EQ(form->Font().height, -13);
  EXPECT_EQ(form->Font().name.str(), "宋体");
  EXPECT_TRUE(static_cast<bool>(form->OnShow));

  ASSERT_NE(form->Box1, nullptr);
  ASSERT_NE(form->Text1, nullptr);
  ASSERT_NE(form->Timer1, nullptr);
  ASSERT_NE(form->Box2, nullptr);
  // Nesting sets the parent, not the owner: Text1 sits inside Box1 but belongs to the form, so the
  // form counts four components and not three.
  EXPECT_EQ(form->ComponentCount(), 4);
  EXPECT_EQ(form->Box1->Owner(), form);
  EXPECT_EQ(form->Box1->Parent(), form);
  EXPECT_EQ(form->Text1->Parent(), form->Box1);
  EXPECT_EQ(form->Text1->Owner(), form);
  EXPECT_EQ(form->Box1->Top(), 38);
  EXPECT_EQ(form->Box1->Depth, -7);
  EXPECT_EQ(form->Box1->Align(), vcl::TAlign::alBottom);
  EXPECT_EQ(form->Box1->Color(), 15790320);
  // 55357 is 0xD83D and 56832 is 0xDE00. Joined as a UTF-16 pair they give U+1F600, which must
  // come out as one UTF-8 character and not as two encoded halves.
  EXPECT_EQ(form->Text1->Caption().str(), "\U0001F600x");  // a surrogate pair of codes
  EXPECT_EQ(form->Text1->Flags, (std::vector<std::string>{"fsBold", "fsItalic"}));
  EXPECT_FALSE(form->Text1->ParentFont());
  EXPECT_EQ(form->Text1->Font().color, vcl::clGray);
  EXPECT_EQ(form->Timer1->Interval(), 500u);
  EXPECT_TRUE(static_cast<bool>(form->Timer1->OnTimer()));
  // Loaded ran once for each component, after the last one had been read.
  EXPECT_EQ(form->Box1->LoadedCalls, 1);
  // Box1 is the first of the four to be read, so a Loaded call made at its own end would have seen
  // fewer siblings.
  EXPECT_EQ(form->Box1->SiblingsAtLoaded, 4);
  EXPECT_EQ(form->Box2->LoadedCalls, 1);
  EXPECT_FALSE(form->Box1->Loading());
  delete form;
  // Deleting the form must also take it off its owner's list, or Application would keep a pointer
  // to a freed form.
  EXPECT_EQ(Application->ComponentCount(), 0);
}

struct FailureCase {
  const char* label;
  const char* body;  // objects and properties inside the form
  // Looked for anywhere in the error text, so a row may give just the part that matters to it,
  // with or without the line number and the component path.
  const char* message;
};

// Each layout makes a component or two before it fails, so a leak would show.
const FailureCase kFailures[] = {
    {"unknown class", "object Box2: TBox\nend\nobject Box1: TNoSuchClass\nend\n",
     "Class TNoSuchClass not found"},
    {"unknown property", "object Box1: TBox\n  Colour = 5\nend\n",
     "(line 3): Box1: Colour: Property TBox.Colour does not exist"},
    {"unknown form property", "  Bogus.Name = 'x'\n", "Property TTestForm.Bogus.Name does not exist"},
    {"missing handler", "object Box1: TBox\nend\nobject Timer1: TTimer\n  OnTimer = NoSuchHandler\nend\n",
     "Timer1: OnTimer: Method 'NoSuchHandler' not found"},
    {"field of another class", "object Box2: TBox\nend\nobject Box1: TText\nend\n",
     "the field Box1 is not of class TText"},
    {"component without a field", "object Box1: TBox\nend\nobject Box9: TBox\nend\n",
     "the form has no field Box9"},
    {"two components of one name", "object Box1: TBox\nend\nobject Box1: TBox\nend\n",
     "A component named Box1 already exists"},
    {"value of the wrong kind", "object Box1: TBox\n  Left = 'x'\nend\n", "Left: Invalid property value"},
    {"unknown identifier", "object Box1: TBox\n  Align = alMiddle\nend\n", "Align: Invalid property value"},
    {"control without a windowed parent", "object Timer1: TTimer\n  object Text1: TText\n  end\nend\n",
     "Text1: the control has no windowed control to hold it"},
    {"missing equals sign", "object Box1: TBox\n  Left 5\nend\n", "(line 3): '=' expected"},
    {"unterminated string", "  Caption = 'abc\n", "(line 2): unterminated string"},
    {"missing end", "object Box1: TBox\n", "'end' expected"},
    {"dangling plus", "  Caption = 'a' +\n  Left = 1\n", "string expected after '+'"},
};

// Runs each row through the same construction and checks both the message and the cleanup. The
// counts are checked inside the loop, so a leak is reported under the label of the row that caused
// it.
TEST_F(LayoutReaderTest, FailuresNameTheirPlaceAndFreeWhatWasMade) {
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.label);
    std::string name = Layout(std::string("object Form1: TTestForm\n") + c.body + "end\n");
    try {
      // The result is not kept because the constructor should throw. C++ then destroys the
      // finished TForm base and releases the memory, and that has to free the components made so
      // far.
      new TTestForm(Application, name);
      ADD_FAILURE() << "no error";
    } catch (const rtl::EReadError& error) {
      EXPECT_NE(error.Message().str().find(c.message), std::string::npos) << error.Message().str();
    }
    EXPECT_EQ(g_live_controls, 0);
    EXPECT_EQ(Application->ComponentCount(), 0);
  }
}

TEST_F(LayoutReaderTest, UnregisteredResourceIsNotFound) {
  EXPECT_THROW(TTestForm(nullptr, "NO_SUCH_LAYOUT"), rtl::EResNotFound);
}

// The error here comes from the system and not from the text: the layout is valid, but binding
// OnTimer asks for a timer that the limit refuses. Box1 and its nested Text1 exist by then and
// must be freed as well.
TEST_F(LayoutReaderTest, RefusedTimerFailsTheConstructionAndFreesEverything) {
  std::string name = Layout(R"(object Form1: TTestForm
  object Box1: TBox
    object Text1: TText
    end
  end
  object Timer1: TTimer
    OnTimer = Timer1Timer
  end
  object Box2: TBox
  end
end
)");
  win::SetTimerLimit(0);
  try {
    new TTestForm(Application, name);
    ADD_FAILURE() << "no error";
  } catch (const rtl::EOutOfResources& error) {
    EXPECT_EQ(error.Message().str(), "Not enough timers available");
  }
  EXPECT_EQ(g_live_controls, 0);
  EXPECT_EQ(Application->ComponentCount(), 0);

  // A timer without a handler asks for no timer, so the same limit lets it be made.
  std::string idle = Layout("object Form1: TTestForm\n  object Timer1: TTimer\n  end\nend\n");
  // This form has no owner and lives on the stack, so it is gone before TearDown counts the live
  // controls. Enabled stays true although no timer runs.
  TTestForm form(nullptr, idle);
  EXPECT_TRUE(form.Timer1->Enabled());
}

}  // namespace
