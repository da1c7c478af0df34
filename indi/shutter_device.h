// The INDI device: the cable's port, connection, manual release, bulb exposure and sequence as
// INDI properties, over the port module and the exposure module.
#pragma once

#include "exposure/plan.h"
#include "indi/shooter.h"

#include <defaultdevice.h>

#include <string>

namespace indi_driver {

class ShutterDevice : public INDI::DefaultDevice {
public:
    ShutterDevice();
    ~ShutterDevice() override;

    // Ends what runs, released, and closes the port: at the process's end.
    void End();

    const char* getDefaultName() override { return "Brisquel Shutter"; }
    bool initProperties() override;
    void ISGetProperties(const char* dev) override;
    bool updateProperties() override;
    bool ISNewNumber(const char* dev, const char* name, double values[], char* names[], int n) override;
    bool ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[], int n) override;
    bool ISNewText(const char* dev, const char* name, char* texts[], char* names[], int n) override;

protected:
    bool Connect() override;
    bool Disconnect() override;
    bool saveConfigItems(FILE* fp) override;

private:
    enum class Run { kNone, kBulb, kSequence };

    void ReleaseAndClose();
    bool NewSettings(double values[], char* names[], int n);
    bool NewBulb(double seconds);
    bool NewShutter(ISState* states, char* names[], int n);
    bool NewControl(ISState* states, char* names[], int n);
    bool StartRun(Run run, const exposure::Plan& plan);
    bool Refuse(INumberVectorProperty& property, const std::string& why);
    void OnShot(const ShotEvent& event);
    void OnFinished(const ShotEvent& event);
    exposure::Plan SequencePlan() const;

    IText port_[1]{};
    ITextVectorProperty port_property_{};
    ISwitch shutter_[2]{};
    ISwitchVectorProperty shutter_property_{};
    INumber bulb_[1]{};
    INumberVectorProperty bulb_property_{};
    INumber settings_[5]{};
    INumberVectorProperty settings_property_{};
    ISwitch control_[2]{};
    ISwitchVectorProperty control_property_{};
    ISwitch abort_[1]{};
    ISwitchVectorProperty abort_property_{};
    INumber progress_[3]{};
    INumberVectorProperty progress_property_{};

    Run run_ = Run::kNone;
    long count_ = 0;  // shots the running plan takes
    Shooter shooter_;
};

}  // namespace indi_driver
