// The INDI device's properties and what each does. Connect opens the port as the dialog's Open
// Port does; every press and release goes through the port module, every timed one through the
// exposure module on the worker thread; the properties change on INDI's loop only.
#include "indi/shutter_device.h"

#include "exposure/open_error.h"
#include "exposure/sequence.h"
#include "port/port.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace indi_driver {
namespace {

// Shared by the settings, control and progress vectors, so that clients show the three together
// under one tab.
constexpr char kSequenceGroup[] = "Sequence";

// The sequence's settings, one element each: seconds but for the count, saved in the config.
struct Setting {
    // Also the key under which the value is saved in the config, so renaming one loses what users
    // have saved for it.
    const char* name;
    const char* label;
    const char* format;
    double max;
    double value;  // before any config
};
// The order must match kSettingTable and the elements of settings_, since one index serves all
// three. kSettings is the number of entries, 5, and settings_ in the header is declared with that
// size by hand.
enum SettingIndex { kHold, kCount, kGap, kDelay, kMirror, kSettings };
constexpr Setting kSettingTable[kSettings] = {
    {"HOLD", "Exposure (s)", "%.3f", 86400, 1},
    {"COUNT", "Shots", "%.0f", 100000, 1},
    {"GAP", "Gap (s)", "%.3f", 86400, 0},
    {"DELAY", "Delay (s)", "%.3f", 86400, 0},
    {"MIRROR_LOCKUP", "Mirror lock-up (s)", "%.3f", 86400, 0},
};

// Positions in progress_, in the order initProperties fills them.
enum ProgressIndex { kShot, kTaken, kTimeLeft };

// Seconds from a client, in nanoseconds; nothing for a value no duration can be (not a number,
// or beyond what the plan's own check could be asked about without overflow).
std::optional<exposure::Nanoseconds> FromSeconds(double seconds)
{
    // The limit of 1e9 seconds becomes 1e18 nanoseconds, which still fits the long long that
    // llround returns (about 9.2e18 at most). The sign is not judged here: -2 passes and is left
    // to PlanError.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e9)
        return std::nullopt;
    // Rounded, not truncated, so a product that lands just under a whole nanosecond does not lose
    // one: 0.5 gives 500000000.
    return std::llround(seconds * 1e9);
}

double ToSeconds(exposure::Nanoseconds duration) { return static_cast<double>(duration) / 1e9; }

// What each way of ending does to the run's properties, and what it tells the user.
struct EndingRule {
    exposure::Ending ending;
    IPState state;
    const char* what;
};
constexpr EndingRule kEndingRules[] = {
    {exposure::Ending::kCompleted, IPS_OK, "done"},
    {exposure::Ending::kStoppedAsAsked, IPS_OK, "stopped after the shot, as asked"},
    {exposure::Ending::kCancelled, IPS_ALERT, "aborted"},
    {exposure::Ending::kLineFailed, IPS_ALERT, "the device refused a line call"},
    {exposure::Ending::kDeviceLost, IPS_ALERT, "the device stopped answering"},
};

// Takes an int because the event carries its ending as a plain number.
const EndingRule& RuleFor(int ending)
{
    for (const EndingRule& rule : kEndingRules)
        if (static_cast<int>(rule.ending) == ending)
            return rule;
    // A number that matches no ending is treated as a failed line call, so it shows as an alert
    // rather than as success. The index is that entry's position: reordering kEndingRules means
    // changing it here.
    return kEndingRules[3];
}

// The device to release when the process ends.
ShutterDevice* g_releasing = nullptr;

// libindi ends the process with exit() (indiserver gone: end of file on standard input), and so
// does a signal. The release must come before the static objects the port's open made are
// destroyed: handlers registered after them run before their destructors.
void ReleaseAtExit()
{
    // Null once the device has been destroyed, in which case its destructor has already done the
    // release.
    if (g_releasing)
        g_releasing->End();
}

}  // namespace

// The callback keeps a pointer to this device, so the shooter must not outlive it. shooter_ is the
// last member declared and therefore the first destroyed, while the properties OnShot writes to
// still exist.
ShutterDevice::ShutterDevice() : shooter_([this](const ShotEvent& event) { OnShot(event); })
{
    setVersion(1, 0);
    g_releasing = this;
}

ShutterDevice::~ShutterDevice()
{
    // End comes first, while all members are intact; clearing the pointer afterwards keeps
    // ReleaseAtExit away from a destroyed object.
    End();
    g_releasing = nullptr;
}

void ShutterDevice::End() { ReleaseAndClose(); }

// A running plan releases as it ends; a press by hand is released here. Closing drops the lines
// too, whatever a failed call left.
void ShutterDevice::ReleaseAndClose()
{
    // The run has to end before anything below, or the worker could still be using the lines while
    // they are released and the port is closed.
    shooter_.Finish();
    // PRESS stays on after a press by hand, even one whose line call failed, so that case is
    // released here too. The switches are then put back to RELEASE, and a second call, such as the
    // destructor's after the exit handler's, skips this block.
    if (shutter_[0].s == ISS_ON) {
        ReleaseLines();
        IUResetSwitch(&shutter_property_);
        shutter_[1].s = ISS_ON;
    }
    ClosePort();
}

bool ShutterDevice::initProperties()
{
    DefaultDevice::initProperties();
    setDriverInterface(AUX_INTERFACE);

    IUFillText(&port_[0], "PORT", "Port", "/dev/ttyUSB0");
    IUFillTextVector(&port_property_, port_, 1, getDeviceName(), "DEVICE_PORT", "Ports", CONNECTION_TAB, IP_RW, 60,
                     IPS_IDLE);

    // Exactly one of the two is on, starting with RELEASE. The rest of the class reads shutter_[0]
    // as "held by hand".
    IUFillSwitch(&shutter_[0], "PRESS", "Press", ISS_OFF);
    IUFillSwitch(&shutter_[1], "RELEASE", "Release", ISS_ON);
    IUFillSwitchVector(&shutter_property_, shutter_, 2, getDeviceName(), "SHUTTER", "Shutter", MAIN_CONTROL_TAB, IP_RW,
                       ISR_1OFMANY, 60, IPS_IDLE);

    // This element works both ways: a client writes the seconds to expose, and while the shutter
    // is held OnShot overwrites it with the seconds left.
    IUFillNumber(&bulb_[0], "BULB_EXPOSURE_VALUE", "Seconds", "%.1f", 0, 86400, 1, 0);
    IUFillNumberVector(&bulb_property_, bulb_, 1, getDeviceName(), "BULB_EXPOSURE", "Bulb exposure", MAIN_CONTROL_TAB,
                       IP_RW, 60, IPS_IDLE);

    IUFillSwitch(&abort_[0], "ABORT", "Abort", ISS_OFF);
    IUFillSwitchVector(&abort_property_, abort_, 1, getDeviceName(), "ABORT_EXPOSURE", "Abort", MAIN_CONTROL_TAB, IP_RW,
                       ISR_ATMOST1, 60, IPS_IDLE);

    // Filling in table order makes an element's offset in settings_ its SettingIndex, which
    // NewSettings relies on when it turns a found element back into an index.
    for (int i = 0; i < kSettings; ++i) {
        const Setting& s = kSettingTable[i];
        IUFillNumber(&settings_[i], s.name, s.label, s.format, 0, s.max, 1, s.value);
    }
    IUFillNumberVector(&settings_property_, settings_, kSettings, getDeviceName(), "SEQUENCE_SETTINGS", "Settings",
                       kSequenceGroup, IP_RW, 60, IPS_IDLE);

    // At most one is on, and both may be off. START stays lit for as long as a sequence runs,
    // while STOP_AFTER_SHOT is cleared as soon as it has been handled.
    IUFillSwitch(&control_[0], "START", "Start", ISS_OFF);
    IUFillSwitch(&control_[1], "STOP_AFTER_SHOT", "Stop after this shot", ISS_OFF);
    IUFillSwitchVector(&control_property_, control_, 2, getDeviceName(), "SEQUENCE_CONTROL", "Sequence", kSequenceGroup,
                       IP_RW, ISR_ATMOST1, 60, IPS_IDLE);

    IUFillNumber(&progress_[kShot], "SHOT", "Shot", "%.0f", 0, 100000, 1, 0);
    IUFillNumber(&progress_[kTaken], "TAKEN", "Taken", "%.0f", 0, 100000, 1, 0);
    IUFillNumber(&progress_[kTimeLeft], "TIME_LEFT", "Time left (s)", "%.1f", 0, 1e9, 1, 0);
    IUFillNumberVector(&progress_property_, progress_, 3, getDeviceName(), "SEQUENCE_PROGRESS", "Progress",
                       kSequenceGroup, IP_RO, 60, IPS_IDLE);

    addDebugControl();
    return true;
}

void ShutterDevice::ISGetProperties(const char* dev)
{
    // Read before the base call, because that call is what completes the initialization; asked
    // afterwards, the answer would be the same on the first call as on later ones.
    const bool first = !isInitializationComplete();
    DefaultDevice::ISGetProperties(dev);
    if (!first)
        return;  // registered now, so the base class defines them for every later client
    defineProperty(&port_property_);
    defineProperty(&settings_property_);
    // Loading comes after defining, so clients already know the property when its saved value is
    // sent. The values arrive through ISNewText and ISNewNumber like a client's own, so saved
    // settings pass the same checks in NewSettings.
    loadConfig(true, port_property_.name);
    loadConfig(true, settings_property_.name);
}

bool ShutterDevice::updateProperties()
{
    DefaultDevice::updateProperties();
    // These five exist for clients just while connected. The port and the settings are left out on
    // purpose: ISGetProperties defines them once and they stay, so both can be edited before
    // connecting.
    INumberVectorProperty* numbers[] = {&bulb_property_, &progress_property_};
    ISwitchVectorProperty* switches[] = {&shutter_property_, &control_property_, &abort_property_};
    if (isConnected()) {
        for (ISwitchVectorProperty* p : switches)
            defineProperty(p);
        for (INumberVectorProperty* p : numbers)
            defineProperty(p);
    } else {
        for (ISwitchVectorProperty* p : switches)
            deleteProperty(p->name);
        for (INumberVectorProperty* p : numbers)
            deleteProperty(p->name);
    }
    return true;
}

bool ShutterDevice::Connect()
{
    const std::string device = port_[0].text;
    if (!OpenPort(device.c_str())) {
        std::string why = exposure::WhyOpenFailed(device);
        // OpenPort can fail with the handle left open. A valid handle here tells that case from a
        // device that could not be opened at all, and it must be closed or the next attempt would
        // start with a port still held.
        if (g_hPort != INVALID_HANDLE_VALUE) {
            // It opened but refused the serial settings; OpenPort has dropped its lines.
            why = device + ": not a serial device (it refuses the serial settings)";
            ClosePort();
        }
        LOGF_ERROR("%s", why.c_str());
        return false;
    }
    // OpenPort's own release is the first line call: a device that refuses it has no lines to move.
    if (!ReleaseLines()) {
        ClosePort();
        LOGF_ERROR("%s", exposure::NoModemLines(device).c_str());
        return false;
    }
    // The initializer runs on the first successful open, so reconnecting does not register the
    // handler again. If the registration failed, the result is kept and the warning below repeats
    // at each connection.
    static const bool at_exit = std::atexit(ReleaseAtExit) == 0;  // once the port's statics exist
    if (!at_exit)
        LOG_WARN("No release at the process's end could be arranged: disconnect before stopping the driver.");
    // Matches the switches to the release that has just succeeded, whatever they showed before.
    IUResetSwitch(&shutter_property_);
    shutter_[1].s = ISS_ON;
    shutter_property_.s = IPS_IDLE;
    LOGF_INFO("%s open, both lines low", device.c_str());
    return true;
}

bool ShutterDevice::Disconnect()
{
    ReleaseAndClose();
    LOGF_INFO("%s closed", port_[0].text);
    return true;
}

// The two properties written here are the two that ISGetProperties loads; a property added to one
// belongs in the other.
bool ShutterDevice::saveConfigItems(FILE* fp)
{
    DefaultDevice::saveConfigItems(fp);
    IUSaveConfigText(fp, &port_property_);
    IUSaveConfigNumber(fp, &settings_property_);
    return true;
}

bool ShutterDevice::ISNewText(const char* dev, const char* name, char* texts[], char* names[], int n)
{
    if (dev && std::strcmp(dev, getDeviceName()) == 0 && std::strcmp(name, port_property_.name) == 0) {
        // Disconnect logs the name in port_, and NewShutter puts it in its errors, so it has to go
        // on naming the port that is open. Sending the unchanged text back makes the client drop
        // what the user typed.
        if (isConnected()) {
            port_property_.s = IPS_ALERT;
            IDSetText(&port_property_, nullptr);
            LOG_ERROR("The port cannot change while connected: disconnect first.");
            return false;
        }
        IUUpdateText(&port_property_, texts, names, n);
        port_property_.s = IPS_OK;
        IDSetText(&port_property_, nullptr);
        return true;
    }
    return DefaultDevice::ISNewText(dev, name, texts, names, n);
}

bool ShutterDevice::ISNewNumber(const char* dev, const char* name, double values[], char* names[], int n)
{
    if (dev && std::strcmp(dev, getDeviceName()) == 0) {
        if (std::strcmp(name, settings_property_.name) == 0)
            return NewSettings(values, names, n);
        // A bulb request with any other number of elements falls through to the base class, so
        // values[0] is read when there is exactly one.
        if (std::strcmp(name, bulb_property_.name) == 0 && n == 1)
            return NewBulb(values[0]);
    }
    return DefaultDevice::ISNewNumber(dev, name, values, names, n);
}

bool ShutterDevice::ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[], int n)
{
    if (dev && std::strcmp(dev, getDeviceName()) == 0) {
        if (std::strcmp(name, shutter_property_.name) == 0)
            return NewShutter(states, names, n);
        if (std::strcmp(name, control_property_.name) == 0)
            return NewControl(states, names, n);
        if (std::strcmp(name, abort_property_.name) == 0) {
            // An abort with nothing running is still answered with OK. The button is cleared at
            // once, before the run has actually ended; OnFinished reports the real end.
            if (shooter_.Running())
                shooter_.Abort();  // the release and the states follow from the worker's end
            abort_property_.s = IPS_OK;
            IUResetSwitch(&abort_property_);
            IDSetSwitch(&abort_property_, nullptr);
            return true;
        }
    }
    return DefaultDevice::ISNewSwitch(dev, name, states, names, n);
}

// Sends the property back as an alert with the values it already holds, so the client sees its
// request undone. It returns false so that callers can refuse and return in one statement.
bool ShutterDevice::Refuse(INumberVectorProperty& property, const std::string& why)
{
    property.s = IPS_ALERT;
    IDSetNumber(&property, nullptr);
    LOGF_ERROR("%s", why.c_str());
    return false;
}

// Checks the new values as a whole plan before keeping any; a refused set changes nothing.
bool ShutterDevice::NewSettings(double values[], char* names[], int n)
{
    // A bulb run does not block changes, since its plan takes nothing from the settings.
    if (run_ == Run::kSequence)
        return Refuse(settings_property_, "The settings cannot change while a sequence runs.");
    double wanted[kSettings];
    // Starting from the current values lets a client send just some elements: with HOLD alone
    // sent, the other four are checked as they stand.
    for (int i = 0; i < kSettings; ++i)
        wanted[i] = settings_[i].value;
    for (int i = 0; i < n; ++i) {
        INumber* element = IUFindNumber(&settings_property_, names[i]);
        if (!element)
            return Refuse(settings_property_, std::string("Sequence settings: no element ") + names[i]);
        // The element points into settings_, so the difference is its SettingIndex.
        const int index = static_cast<int>(element - settings_);
        // The count goes through this test too, although it is not a duration: it rules out NaN
        // and infinity and bounds the value at 1e9 before the cast to long below.
        if (!FromSeconds(values[i]))
            return Refuse(settings_property_, std::string(kSettingTable[index].label) + ": not a usable value");
        // The cast to long would quietly turn 2.5 into 2 shots. Comparing with the floor refuses
        // it instead: 2.5 is not 2, while 3 equals 3.
        if (index == kCount && values[i] != std::floor(values[i]))
            return Refuse(settings_property_, "Shots: a whole number of shots, from 1");
        wanted[index] = values[i];
    }
    exposure::Plan plan;
    plan.hold = *FromSeconds(wanted[kHold]);
    plan.count = static_cast<long>(wanted[kCount]);
    plan.gap = *FromSeconds(wanted[kGap]);
    plan.delay = *FromSeconds(wanted[kDelay]);
    plan.mirror_lockup = *FromSeconds(wanted[kMirror]);
    const std::string error = exposure::PlanError(plan);
    if (!error.empty())
        return Refuse(settings_property_, "Sequence settings: " + error);
    // Nothing is stored before this point, so each refusal above leaves the old settings whole.
    for (int i = 0; i < kSettings; ++i)
        settings_[i].value = wanted[i];
    settings_property_.s = IPS_OK;
    IDSetNumber(&settings_property_, nullptr);
    return true;
}

// The optionals are read without a test because settings_ holds either the table's defaults or
// values NewSettings has passed. Code that writes settings_ by another path must check them the
// same way.
exposure::Plan ShutterDevice::SequencePlan() const
{
    exposure::Plan plan;
    plan.hold = *FromSeconds(settings_[kHold].value);
    plan.count = static_cast<long>(settings_[kCount].value);
    plan.gap = *FromSeconds(settings_[kGap].value);
    plan.delay = *FromSeconds(settings_[kDelay].value);
    plan.mirror_lockup = *FromSeconds(settings_[kMirror].value);
    return plan;
}

// Sets just the hold and leaves the rest of the plan at its defaults. The requested seconds reach
// the property in StartRun, so a refused request leaves the old value showing.
bool ShutterDevice::NewBulb(double seconds)
{
    exposure::Plan plan;
    const std::optional<exposure::Nanoseconds> hold = FromSeconds(seconds);
    if (!hold)
        return Refuse(bulb_property_, "Bulb exposure: not a usable number of seconds");
    plan.hold = *hold;
    const std::string error = exposure::PlanError(plan);
    if (!error.empty())
        return Refuse(bulb_property_, "Bulb exposure: " + error);
    return StartRun(Run::kBulb, plan);
}

bool ShutterDevice::StartRun(Run run, const exposure::Plan& plan)
{
    // Refuse takes a number vector, and the sequence's control is a switch vector, so a sequence
    // that cannot start is reported on the progress property.
    INumberVectorProperty& refused = run == Run::kBulb ? bulb_property_ : progress_property_;
    if (!isConnected())
        return Refuse(refused, "Not connected: connect first.");
    if (shooter_.Running())
        return Refuse(refused, "An exposure is running: abort it first.");
    // A press by hand and a plan drive the same lines, so the plan's release would also end the
    // press.
    if (shutter_[0].s == ISS_ON)
        return Refuse(refused, "The shutter is held pressed: release it first.");
    // Set before Start, because OnShot and OnFinished read both to choose states and word their
    // messages.
    run_ = run;
    count_ = plan.count;
    progress_[kShot].value = 0;
    progress_[kTaken].value = 0;
    progress_[kTimeLeft].value = ToSeconds(exposure::SequenceLength(plan));
    progress_property_.s = IPS_BUSY;
    IDSetNumber(&progress_property_, nullptr);
    if (run == Run::kBulb) {
        bulb_[0].value = ToSeconds(plan.hold);
        bulb_property_.s = IPS_BUSY;
        IDSetNumber(&bulb_property_, nullptr);
    } else {
        control_property_.s = IPS_BUSY;
        IUResetSwitch(&control_property_);
        control_[0].s = ISS_ON;
        IDSetSwitch(&control_property_, nullptr);
        LOGF_INFO("Sequence of %ld started: %s", plan.count,
                  exposure::FormatDuration(exposure::SequenceLength(plan)).c_str());
    }
    // Last, once the busy states have been sent, so that no event of the run can be overwritten by
    // the starting values above.
    shooter_.Start(plan);
    return true;
}

bool ShutterDevice::NewShutter(ISState* states, char* names[], int n)
{
    // Checked before IUUpdateSwitch, so a refused request leaves the switches as they were.
    if (shooter_.Running()) {
        shutter_property_.s = IPS_ALERT;
        IDSetSwitch(&shutter_property_, nullptr);
        LOG_ERROR("An exposure is running: abort it before pressing by hand.");
        return false;
    }
    IUUpdateSwitch(&shutter_property_, states, names, n);
    const bool press = shutter_[0].s == ISS_ON;
    const bool done = press ? PressLines() : ReleaseLines();
    // A failed call gives an alert, a press that worked shows busy for as long as it is held, and
    // a release that worked shows OK.
    shutter_property_.s = !done ? IPS_ALERT : press ? IPS_BUSY : IPS_OK;
    IDSetSwitch(&shutter_property_, nullptr);
    if (!done)
        LOGF_ERROR("%s: the %s call failed", port_[0].text, press ? "press" : "release");
    return done;
}

bool ShutterDevice::NewControl(ISState* states, char* names[], int n)
{
    // This overwrites START as well: a client asking to stop turns it off in control_. That is why
    // the paths below set it again from run_, which is what really says whether a sequence is
    // running.
    IUUpdateSwitch(&control_property_, states, names, n);
    const bool start = control_[0].s == ISS_ON;
    const bool stop = control_[1].s == ISS_ON;
    if (stop) {
        if (run_ == Run::kSequence) {
            shooter_.StopAfterShot();
            LOG_INFO("The sequence stops after this shot.");
        }
        IUResetSwitch(&control_property_);
        control_[0].s = run_ == Run::kSequence ? ISS_ON : ISS_OFF;
        IDSetSwitch(&control_property_, nullptr);
        return true;
    }
    if (start && run_ == Run::kNone) {
        // Cleared first so that a refusal in StartRun leaves START off in control_; StartRun turns
        // it on again once its checks have passed.
        IUResetSwitch(&control_property_);
        return StartRun(Run::kSequence, SequencePlan());
    }
    // Reached when START comes while something already runs, or when a client turns it off.
    // Neither changes the run: START goes back on during a sequence and off otherwise.
    control_[0].s = run_ == Run::kSequence ? ISS_ON : ISS_OFF;
    IDSetSwitch(&control_property_, nullptr);
    return true;
}

void ShutterDevice::OnShot(const ShotEvent& event)
{
    const exposure::Step& step = event.step;
    switch (event.kind) {
    case ShotEvent::Kind::kWaiting:
        // A mirror press is not an exposure, so it does not touch the bulb countdown. The time
        // left can be slightly negative when a deadline has just passed; the clamp shows 0
        // instead.
        if (event.pressed && !step.mirror) {
            bulb_[0].value = ToSeconds(std::max<exposure::Nanoseconds>(event.left, 0));
            IDSetNumber(&bulb_property_, nullptr);
        }
        progress_[kTimeLeft].value = ToSeconds(std::max<exposure::Nanoseconds>(event.sequence_left, 0));
        IDSetNumber(&progress_property_, nullptr);
        break;
    case ShotEvent::Kind::kPressed:
        progress_[kShot].value = static_cast<double>(step.shot);
        IDSetNumber(&progress_property_, nullptr);
        if (!step.mirror) {
            bulb_property_.s = IPS_BUSY;
            IDSetNumber(&bulb_property_, nullptr);
        }
        LOGF_INFO("%s: %s", exposure::ShotOf(step.shot, count_).c_str(), step.mirror ? "mirror up" : "pressed");
        break;
    case ShotEvent::Kind::kReleased:
        // Releasing after mirror lock-up takes no picture, so neither the taken count nor the bulb
        // property changes.
        if (step.mirror)
            break;
        progress_[kTaken].value += 1;
        IDSetNumber(&progress_property_, nullptr);
        bulb_[0].value = 0;
        // For a single bulb exposure the release is not yet the end, so it stays busy until
        // OnFinished. In a sequence each shot ends as OK, and the next press makes it busy again.
        bulb_property_.s = run_ == Run::kBulb ? IPS_BUSY : IPS_OK;
        IDSetNumber(&bulb_property_, nullptr);
        LOGF_INFO("%s: released after %s%s", exposure::ShotOf(step.shot, count_).c_str(),
                  exposure::FormatDuration(event.held).c_str(),
                  event.late ? (", " + exposure::FormatDuration(event.late) + " late").c_str() : "");
        break;
    case ShotEvent::Kind::kFinished:
        OnFinished(event);
        break;
    }
}

void ShutterDevice::OnFinished(const ShotEvent& event)
{
    const EndingRule& rule = RuleFor(event.ending);
    // The event's own total replaces the count OnShot has been adding up.
    progress_[kTaken].value = static_cast<double>(event.taken);
    progress_[kTimeLeft].value = 0;
    progress_property_.s = rule.state;
    IDSetNumber(&progress_property_, nullptr);
    bulb_[0].value = 0;
    // A sequence that ended well keeps the OK its last release set. A shot that was cut short may
    // have left the property busy since its press, so the ending's state replaces it.
    if (run_ == Run::kBulb || rule.state != IPS_OK || event.cut_short)
        bulb_property_.s = rule.state;
    IDSetNumber(&bulb_property_, nullptr);
    if (run_ == Run::kSequence) {
        IUResetSwitch(&control_property_);
        control_property_.s = rule.state;
        IDSetSwitch(&control_property_, nullptr);
    }
    // With 3 of 10 shots taken when the user aborts, this starts as "3 of 10 taken, aborted"; the
    // shot cut short and the failed call are added when they apply.
    std::string text = std::to_string(event.taken) + " of " + std::to_string(count_) + " taken, " + rule.what;
    if (event.cut_short)
        text += "; " + exposure::ShotOf(event.shot, count_) + " cut short and released";
    if (event.ending == static_cast<int>(exposure::Ending::kLineFailed))
        text += std::string(" (") + event.failed_call + ")";
    if (rule.state == IPS_OK)
        LOGF_INFO("%s", text.c_str());
    else
        LOGF_ERROR("%s", text.c_str());
    // Cleared last, since the lines above still need to know which kind of run ended. From here
    // NewControl accepts a new START and NewSettings accepts changes.
    run_ = Run::kNone;
}

}  // namespace indi_driver
