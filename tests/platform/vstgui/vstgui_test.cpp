// The VSTGUI stand-in: picture files, reference counts, the frame's dirty marking and redraw, and the kit's
// controls with their hidden value, wheel, keys, knob modes and menus.
#include "bitmap_file.h"
#include "vstcontrols.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace {

// Notes the start ('b') and end ('e') of each edit with the control's tag, so one list shows both
// order and pairing. The tests change mode to play the host's knob setting.
struct Editor : VSTGUIEditorInterface {
    std::vector<std::pair<char, long>> edits;
    long mode = kCircularMode;
    void beginEdit(long index) override { edits.emplace_back('b', index); }
    void endEdit(long index) override { edits.emplace_back('e', index); }
    long getKnobMode() const override { return mode; }
    void doIdleStuff() override {}
};

struct Listener : CControlListener {
    std::vector<float> values;
    // Anything but 0 tells the control that the listener has dealt with a modifier click itself.
    long answer = 0;
    void valueChanged(CDrawContext*, CControl* c) override { values.push_back(c->getValue()); }
    long controlModifierClicked(CDrawContext*, CControl*, long) override { return answer; }
};

// A picture of stripes: row y has colour 0xFF000000 | y (not premultiplied, opaque).
cairo_surface_t* stripes(int w, int h) {
    // Each pixel holds its own position, y in the green byte and x in the blue one, so (6, 4) is
    // 0xFF000406. This works for sizes up to 256. Rows are found through the stride because Cairo
    // may pad them.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    auto* d = cairo_image_surface_get_data(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(d + cairo_image_surface_get_stride(s) * y)[x] =
                0xFF000000u | (y << 8) | x;
    // Cairo does not notice writes that go straight to the memory, so it has to be told before the
    // surface is used.
    cairo_surface_mark_dirty(s);
    return s;
}

uint32_t pixel(cairo_surface_t* s, int x, int y) {
    // Finishes pending drawing first; without it the memory may not show the latest result yet.
    cairo_surface_flush(s);
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                             cairo_image_surface_get_stride(s) * y)[x];
}

// Gives each test a picture directory and a frame of 300 x 200 without a window. The controls hold
// pointers to the editor and listener members, which live until after TearDown has let the frame
// go.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::path(::testing::TempDir()) / ("vstgui_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // Pictures are looked up by name in this directory, so it has to be set before a test
        // creates one.
        CBitmap::setResourceDirectory(dir.string());
        frame = new CFrame(CRect(0, 0, 300, 200), nullptr, &editor);
    }
    void TearDown() override {
        frame->forget();
        // The directory is a setting of the whole class, not of one object, so it is cleared for
        // the tests that follow.
        CBitmap::setResourceDirectory("");
        std::filesystem::remove_all(dir);
    }
    // A two-state picture: off (rows 0..h/2) and on, as the generator writes buttons.
    CBitmap* picture(const char* name, int w, int h) {
        cairo_surface_t* s = stripes(w, h);
        const std::string path = (dir / name).string();
        if (path.ends_with(".bmp"))
            writeBmpFile(s, path);
        else
            cairo_surface_write_to_png(s, path.c_str());
        // The bitmap reads its pixels from the file, so the surface is no longer needed.
        cairo_surface_destroy(s);
        // The caller owns the one reference. Most tests call forget() as soon as a control has
        // taken its own.
        return new CBitmap(1, name);
    }
    // Draws the view directly, without the frame's idle redraw, and collects each bitmap it draws.
    // The recorded offset tells which part of a strip was shown.
    std::vector<CBitmapDrawRecord> drawsOf(CView* v) {
        std::vector<CBitmapDrawRecord> records;
        CDrawContext context(frame, frame->getScreen());
        context.setBitmapRecorder(&records);
        v->draw(&context);
        return records;
    }
    void drag(const CPoint& from, std::vector<CPointerStep> steps, long buttons = kLButton) {
        // The steps must be queued first, because mouseDown runs the whole drag, including the end
        // of the edit, before it returns.
        frame->scriptPointer(std::move(steps));
        frame->mouseDown(from, buttons);
    }

    std::filesystem::path dir;
    Editor editor;
    Listener listener;
    CFrame* frame = nullptr;
};

TEST_F(KitTest, PicturesLoadFromPngAndBmpWithTheirPixels) {
    for (const char* name : {"p.png", "p.bmp"}) {
        CBitmap* b = picture(name, 7, 5);
        ASSERT_TRUE(b->isLoaded()) << name;
        EXPECT_EQ(b->getWidth(), 7);
        EXPECT_EQ(b->getHeight(), 5);
        EXPECT_EQ(b->getResourceID(), 1);
        // Width and height differ and the pixel is the last one, so swapped axes, flipped rows or
        // a wrong row length would all change the value.
        EXPECT_EQ(pixel(b->getSurface(), 6, 4), 0xFF000406u) << name;
        EXPECT_EQ(pixel(b->getSurface(), 0, 0), 0xFF000000u) << name;
        b->forget();
    }
}

TEST_F(KitTest, A24BitBottomUpBmpReads) {
    // 2 x 2, rows bottom-up, padded to 4 bytes: blue, green / red, white.
    const unsigned char file[] = {'B', 'M', 70,  0,   0,   0,   0, 0, 0,   0, 54, 0, 0,   0, 40, 0, 0,  0,
                                  2,   0,   0,   0,   2,   0,   0, 0, 1,   0, 24, 0, 0,   0, 0,  0, 16, 0,
                                  0,   0,   0,   0,   0,   0,   0, 0, 0,   0, 0,  0, 0,   0, 0,  0, 0,  0,
                                  0,   0,   255, 255, 255, 255, 0, 0, 255, 0, 0,  0, 255, 0, 0,  0};
    // The stream is a temporary, so the file is closed and complete at the end of this statement,
    // before the bitmap opens it.
    std::ofstream(dir / "small.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(file), sizeof file);
    CBitmap b(2, "small.bmp");
    ASSERT_TRUE(b.isLoaded());
    // The rows are stored bottom-up, so the first one in the file must turn up at y 1. Two pixels
    // of 3 bytes take 6 bytes and are padded to 8; a reader that skipped the padding would go
    // wrong from the second row on.
    EXPECT_EQ(pixel(b.getSurface(), 0, 0), 0xFF0000FFu);
    EXPECT_EQ(pixel(b.getSurface(), 1, 0), 0xFF00FF00u);
    EXPECT_EQ(pixel(b.getSurface(), 0, 1), 0xFFFF0000u);
    EXPECT_EQ(pixel(b.getSurface(), 1, 1), 0xFFFFFFFFu);
}

TEST_F(KitTest, MissingBrokenOrForeignPicturesDoNotLoad) {
    std::ofstream(dir / "short.bmp", std::ios::binary) << "BM1234";
    std::ofstream(dir / "text.png") << "not a picture";
    // A header that promises more pixels than the file holds.
    std::vector<unsigned char> big(54, 0);
    big[0] = 'B', big[1] = 'M', big[10] = 54, big[14] = 40, big[18] = 255, big[22] = 255, big[26] = 1,
    big[28] = 32;
    std::ofstream(dir / "big.bmp", std::ios::binary).write(reinterpret_cast<const char*>(big.data()), 54);
    for (const char* name : std::vector<const char*>{"absent.png", "short.bmp", "text.png", "big.bmp",
                                                     "../p.png", "", nullptr}) {
        CBitmap b(3, name);
        EXPECT_FALSE(b.isLoaded()) << (name ? name : "null");
        EXPECT_EQ(b.getWidth(), 0);
        // Drawing a picture that did not load does nothing.
        CDrawContext context(frame, frame->getScreen());
        b.draw(&context, CRect(0, 0, 10, 10));
        b.drawTransparent(&context, CRect(0, 0, 10, 10));
    }
}

TEST_F(KitTest, ViewsHoldAReferenceToTheirPictures) {
    CBitmap* b = picture("b.png", 4, 4);
    auto* button = new COnOffButton(CRect(0, 0, 4, 2), &listener, 3, b);
    // One reference belongs to this test and one to the button.
    EXPECT_EQ(b->getNbReference(), 2);
    // The frame takes the button over, so the tests do not release a control once it has been
    // added.
    frame->addView(button);
    b->forget(); // the button keeps it alive
    EXPECT_EQ(b->getNbReference(), 1);
    EXPECT_TRUE(b->isLoaded());
    // From here on neither button nor b may be used.
    frame->removeAll(); // the frame destroys the button, which lets the picture go
}

TEST_F(KitTest, FrameRedrawsDirtyControlsOnIdle) {
    auto* knob = new CAnimKnob(CRect(10, 10, 20, 20), &listener, 1, 3, 10, nullptr, CPoint());
    frame->addView(knob);
    frame->idle();
    EXPECT_FALSE(knob->isDirty());
    knob->setValue(0.5f);
    EXPECT_TRUE(knob->isDirty()); // a new value marks it
    frame->idle();
    EXPECT_FALSE(knob->isDirty());
    // NaN is unequal even to itself, so a plain comparison of the value with the one last drawn
    // would report a change on every idle.
    knob->setValue(NAN);
    frame->idle();
    EXPECT_FALSE(knob->isDirty()); // a value that is not a number is drawn once, not forever
    knob->setDirty();
    EXPECT_TRUE(knob->isDirty());
    EXPECT_EQ(frame->getViewAt(CPoint(15, 15)), knob);
    EXPECT_EQ(frame->getViewAt(CPoint(25, 15)), nullptr);
}

TEST_F(KitTest, OnOffButtonTogglesInsideAnEditAndDrawsOffAboveOn) {
    CBitmap* b = picture("button.bmp", 10, 20);
    auto* button = new COnOffButton(CRect(0, 0, 10, 10), &listener, 5, b);
    b->forget();
    frame->addView(button);
    struct Case {
        float value;
        CCoord offset;
    };
    // Only 0 shows the upper, off half. Any other visible value shows the lower half at offset 10,
    // even a negative one.
    for (const Case& c : {Case{0.f, 0}, Case{1.f, 10}, Case{0.5f, 10}, Case{-0.5f, 10}}) {
        button->setValue(c.value);
        const auto draws = drawsOf(button);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].offset, CPoint(0, c.offset)) << c.value;
    }
    button->setValue(0.f);
    frame->mouseDown(CPoint(5, 5), kLButton);
    EXPECT_EQ(button->getValue(), 1.f);
    frame->mouseDown(CPoint(5, 5), kLButton);
    EXPECT_EQ(button->getValue(), 0.f);
    // 1.7 counts as 1, that is on, so the click turns the button off.
    button->setValue(1.7f); // the integer part decides
    frame->mouseDown(CPoint(5, 5), kLButton);
    EXPECT_EQ(button->getValue(), 0.f);
    // Three clicks give three values. The calls to setValue do not reach the listener.
    EXPECT_EQ(listener.values, (std::vector<float>{1.f, 0.f, 0.f}));
    // Three clicks, each with one begin and one end.
    EXPECT_EQ(editor.edits.size(), 6u);
    EXPECT_EQ(editor.edits[0], std::make_pair('b', 5L));
    EXPECT_EQ(editor.edits[1], std::make_pair('e', 5L));
    // A listener that takes a modifier click keeps the button as it was; the right button does nothing.
    listener.answer = 1;
    frame->mouseDown(CPoint(5, 5), kLButton | kShift);
    frame->mouseDown(CPoint(5, 5), kRButton);
    EXPECT_EQ(button->getValue(), 0.f);
}

TEST_F(KitTest, HiddenButtonDrawsNothingAndIgnoresClicks) {
    CBitmap* b = picture("button.bmp", 10, 20);
    auto* button = new COnOffButton(CRect(0, 0, 10, 10), &listener, 5, b);
    b->forget();
    frame->addView(button);
    button->setValue(kHiddenControlValue);
    EXPECT_TRUE(drawsOf(button).empty());
    frame->mouseDown(CPoint(5, 5), kLButton);
    EXPECT_EQ(button->getValue(), kHiddenControlValue);
    EXPECT_TRUE(listener.values.empty());
    EXPECT_TRUE(editor.edits.empty());
    // Hiding goes by equality with no tolerance, so a value next to the marker is drawn as usual.
    // NaN equals nothing and is therefore drawn too.
    button->setValue(-0.9999999f); // not hidden
    EXPECT_EQ(drawsOf(button).size(), 1u);
    button->setValue(NAN); // not hidden either
    EXPECT_EQ(drawsOf(button).size(), 1u);
}

TEST_F(KitTest, AnimKnobShowsItsFrameUnlessHidden) {
    CBitmap* strip = picture("strip.png", 10, 40);
    auto* knob = new CAnimKnob(CRect(0, 0, 10, 10), &listener, 2, 4, 10, strip, CPoint());
    strip->forget();
    frame->addView(knob);
    struct Case {
        float value;
        size_t draws;
        CCoord offset;
    };
    // The strip holds 4 frames of 10 rows, and the fraction is cut off: 0.5 of 3 is 1.5, so frame
    // 1 at offset 10. Negative values that do not hide the knob show frame 0.
    for (const Case& c : {Case{0.f, 1, 0}, Case{-0.5f, 1, 0}, Case{1.f, 1, 30}, Case{0.5f, 1, 10},
                          Case{kHiddenControlValue, 0, 0}}) {
        knob->setValue(c.value);
        const auto draws = drawsOf(knob);
        ASSERT_EQ(draws.size(), c.draws) << c.value;
        if (c.draws) {
            EXPECT_EQ(draws[0].offset, CPoint(0, c.offset)) << c.value;
        }
    }
    // Hidden: a drag does nothing; the wheel still steps it into view.
    drag(CPoint(2, 8), {{CPoint(8, 2), kLButton}, {CPoint(8, 8), kLButton}});
    EXPECT_EQ(knob->getValue(), kHiddenControlValue);
    EXPECT_TRUE(editor.edits.empty());
    EXPECT_TRUE(frame->wheel(CPoint(5, 5), 1.f));
    // The stepped value is brought into the range, so the hidden knob lands at the lower end and
    // becomes visible.
    EXPECT_EQ(knob->getValue(), 0.f);
    EXPECT_EQ(listener.values, std::vector<float>{0.f});
    EXPECT_EQ(drawsOf(knob).size(), 1u);
}

TEST_F(KitTest, ParamDisplayShowsItsTextUnlessHidden) {
    CBitmap* b = picture("dialog.png", 60, 20);
    auto* display = new CParamDisplay(CRect(0, 0, 60, 20), b);
    b->forget();
    frame->addView(display);
    display->setValue(0.f);
    EXPECT_EQ(display->getText(), "0.00");
    EXPECT_EQ(drawsOf(display).size(), 1u);
    display->setValue(kHiddenControlValue);
    EXPECT_TRUE(drawsOf(display).empty());
    // Hidden, it leaves the frame's pixels alone.
    frame->redrawAll();
    // A pixel of 0 is fully transparent: nothing was painted, not even a background.
    EXPECT_EQ(pixel(frame->getScreen(), 30, 10), 0u);
    display->setStringConvert(
        [](float v, char* text) { std::snprintf(text, kParamDisplayTextSize, "<%.1f>", v); });
    display->setValue(0.25f);
    // 0.25 lies exactly between 0.2 and 0.3, and the C library rounds such a tie to the even
    // digit.
    EXPECT_EQ(display->getText(), "<0.2>");
}

TEST_F(KitTest, KnobHoldsAtItsEndsInACircularDrag) {
    auto* knob = new CKnob(CRect(0, 0, 100, 100), &listener, 9, nullptr, nullptr, CPoint());
    frame->addView(knob);
    // The range is a full turn and the start a quarter turn, so the values 0 and 1 meet at the
    // same point of the circle, at the top.
    knob->setRangeAngle(6.2831855f);
    knob->setStartAngle(1.5707964f);
    auto at = [&](float v) {
        // Turns a value into the point on a circle of radius 40 that stands for it. The 0.25
        // matches the start angle, and y is subtracted because screen rows grow downwards. So 0
        // gives (50, 10) and 0.25 gives (10, 50).
        const double a = (v + 0.25) * 2 * 3.141592653589793;
        return CPoint(50 + static_cast<int>(std::lround(40 * std::cos(a))),
                      50 - static_cast<int>(std::lround(40 * std::sin(a))));
    };
    knob->setValue(0.98f);
    // The drag crosses the point where 1 meets 0. Without the hold the knob would jump from 0.99
    // to 0.02.
    drag(at(0.98f), {{at(0.99f), kLButton}, {at(0.02f), kLButton}});
    EXPECT_EQ(knob->getValue(), 1.f);
    // The whole drag is one edit, however many steps it has.
    EXPECT_EQ(editor.edits, (std::vector<std::pair<char, long>>{{'b', 9}, {'e', 9}}));
}

TEST_F(KitTest, KnobModesAndTheOptionKey) {
    auto* knob = new CKnob(CRect(0, 0, 100, 100), &listener, 9, nullptr, nullptr, CPoint());
    frame->addView(knob);
    struct Case {
        long hostMode;
        long buttons;
        bool linear;
    };
    // The option key switches to the other mode, whichever one the host has set, so the four cases
    // cover both directions.
    for (const Case& c : {Case{kCircularMode, kLButton, false}, Case{kCircularMode, kLButton | kAlt, true},
                          Case{kLinearMode, kLButton, true}, Case{kLinearMode, kLButton | kAlt, false}}) {
        editor.mode = c.hostMode;
        knob->setValue(0.5f);
        // Linear: 20 pixels up is a tenth of the range; circular: the point itself decides.
        drag(CPoint(50, 90), {{CPoint(50, 70), c.buttons}}, c.buttons);
        if (c.linear) {
            EXPECT_NEAR(knob->getValue(), 0.6f, 1e-6f) << c.hostMode << "/" << c.buttons;
        } else {
            EXPECT_NE(knob->getValue(), 0.6f) << c.hostMode << "/" << c.buttons;
        }
    }
    // Command-click: the default value, without an edit.
    editor.edits.clear();
    frame->mouseDown(CPoint(50, 50), kLButton | kControl);
    EXPECT_EQ(knob->getValue(), 0.5f);
    EXPECT_TRUE(editor.edits.empty());
}

TEST_F(KitTest, WheelAndArrowKeysStepSlidersAndKnobsWithinTheirRange) {
    auto* knob = new CKnob(CRect(0, 0, 50, 50), &listener, 1, nullptr, nullptr, CPoint());
    frame->addView(knob);
    knob->setValue(0.95f);
    frame->wheel(CPoint(10, 10), 1.f);
    // A wheel step is 0.1, so 0.95 would become 1.05 and is held at 1. Three steps back then give
    // 0.7.
    EXPECT_EQ(knob->getValue(), 1.f);
    frame->wheel(CPoint(10, 10), -3.f);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.7f);
    // A distance that is not a number is refused, so it cannot turn the value into NaN.
    EXPECT_FALSE(frame->wheel(CPoint(10, 10), NAN));
    EXPECT_FALSE(frame->wheel(CPoint(200, 150), 1.f)); // over no view
    frame->mouseDown(CPoint(10, 10), kRButton);        // a click gives the knob the focus
    EXPECT_EQ(frame->getFocusView(), knob);
    CKeyCode key;
    key.virt = kVKeyLeft;
    // Keys go to the view with the focus, so the click above has to come first. The right button
    // gives the focus without changing the value.
    EXPECT_EQ(frame->keyDown(key), 1);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.6f);
}

TEST_F(KitTest, OptionMenuChoosesInsideAnEdit) {
    auto* menu = new COptionMenu(CRect(0, 0, 100, 20), &listener, 13);
    frame->addView(menu);
    menu->addEntry("a");
    menu->addEntry("c");
    // The index inserts the entry at that place; without one an entry goes to the end. The order
    // is now a, b, c.
    menu->addEntry("b", 1);
    EXPECT_EQ(menu->getNbEntries(), 3);
    EXPECT_STREQ(menu->getEntry(1), "b");
    EXPECT_EQ(menu->getEntry(3), nullptr);
    EXPECT_FALSE(menu->addEntry(nullptr));
    menu->setValue(7.f); // beyond the entries: no current entry
    EXPECT_EQ(menu->getCurrent(), -1);
    menu->setValue(NAN);
    EXPECT_EQ(menu->getCurrent(), -1);
    std::vector<std::string> offered;
    // Answers in place of a menu on the screen, with the index of the chosen entry. It is called
    // during mouseDown and writes to offered, which must still exist then.
    frame->setMenuChooser([&](const std::vector<std::string>& entries, long) {
        offered = entries;
        return 2L;
    });
    frame->mouseDown(CPoint(5, 5), kLButton);
    EXPECT_EQ(offered, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(menu->getCurrent(), 2);
    // The index of the chosen entry becomes the control's value.
    EXPECT_EQ(listener.values, std::vector<float>{2.f});
    EXPECT_EQ(editor.edits, (std::vector<std::pair<char, long>>{{'b', 13}, {'e', 13}}));
    // No choice (the menu was dismissed) and choices outside the entries change nothing.
    for (long answer : {-1L, 3L, 100L}) {
        frame->setMenuChooser([answer](const std::vector<std::string>&, long) { return answer; });
        frame->mouseDown(CPoint(5, 5), kLButton);
    }
    // 3 is the first index past the entries, so together with -1 both edges are covered, and the
    // choice from before must remain.
    EXPECT_EQ(menu->getCurrent(), 2);
    EXPECT_EQ(listener.values.size(), 1u);
    menu->removeAllEntry();
    EXPECT_EQ(menu->getNbEntries(), 0);
}

TEST_F(KitTest, MovieBitmapShowsTheRoundedFrame) {
    CBitmap* strip = picture("movie.png", 5, 55);
    auto* movie = new CMovieBitmap(CRect(0, 0, 5, 5), nullptr, 0, 11, 5, strip, CPoint());
    strip->forget();
    frame->addView(movie);
    struct Case {
        float value;
        long frame;
    };
    // Eleven frames give the indices 0 to 10, and the value times 10 is rounded: 0.44 gives 4 and
    // 0.46 gives 5, where CAnimKnob would cut off. Values outside 0 to 1 are held at the ends. NaN
    // needs a rule of its own, because converting it to an integer is undefined in C++.
    for (const Case& c : {Case{0.f, 0}, Case{0.1f, 1}, Case{0.44f, 4}, Case{0.46f, 5}, Case{1.f, 10},
                          Case{7.f, 10}, Case{-3.f, 0}, Case{NAN, 0}}) {
        movie->setValue(c.value);
        EXPECT_EQ(movie->currentFrame(), c.frame) << c.value;
        // at() throws if nothing was drawn, where operator[] would read past the end of the list.
        EXPECT_EQ(drawsOf(movie).at(0).offset, CPoint(0, 5 * c.frame));
    }
}

TEST_F(KitTest, OffscreenContextCopiesItsPictureIntoAnother) {
    COffscreenContext off(frame, 4, 4, CColor{255, 0, 0, 255});
    CDrawContext screen(frame, frame->getScreen());
    off.copyFrom(&screen, CRect(10, 10, 14, 14));
    // The copy covers columns 10 to 13. Column 12 lies inside it, and column 9, checked next, is
    // just to its left.
    EXPECT_EQ(pixel(frame->getScreen(), 12, 12), 0xFFFF0000u);
    EXPECT_EQ(pixel(frame->getScreen(), 9, 12), 0u);
}

TEST(KitFrame, WithoutADisplayAFrameOnAHostWindowStaysOffScreen) {
    const char* saved = std::getenv("DISPLAY");
    // Copied before setenv, which may make the pointer from getenv invalid. Later saved serves
    // only to tell whether the variable was set at all, since an empty value and no value are
    // restored differently.
    const std::string keep = saved ? saved : "";
    setenv("DISPLAY", ":9999", 1); // no server there
    // The window handle is made up. With no display to connect to, the frame must do without a
    // window of its own instead of using it.
    auto* frame = new CFrame(CRect(0, 0, 10, 10), reinterpret_cast<void*>(0x1234), nullptr);
    EXPECT_EQ(frame->getPlatformWindow(), nullptr);
    frame->idle();
    frame->forget();
    if (saved)
        setenv("DISPLAY", keep.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

} // namespace
