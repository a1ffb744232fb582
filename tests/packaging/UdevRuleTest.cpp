/*
 * Checks the packaged udev rule file that grants I2C access by running it through a small udev
 * matcher over simulated sysfs device chains. parseRules turns each line into keys. evaluate
 * applies match keys to the event device and parent keys to a single device of the chain, collects
 * GROUP, MODE and TAG assignments, and follows GOTO to its LABEL. One test expects display buses
 * to be granted and every other bus left untouched; the other checks that the matcher reads udev
 * syntax as udev does.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <fnmatch.h>

#include <map>
#include <optional>
#include <vector>

namespace {

// One device of a sysfs chain, as udev sees it: the event device first, then its parents.
struct Device {
    QString kernel;
    QString subsystem;
    QString driver;
    std::map<QString, QString> attrs;
};
using Chain = std::vector<Device>;

struct Key {
    QString name;
    QString attr;  // the {...} part, if any
    QString op;
    QString value;
};
using Rule = std::vector<Key>;

// The rule file's lines as udev reads them; a line it would not understand fails the test.
std::vector<Rule> parseRules(const QString& text) {
    // Each key is an upper-case name, an optional {attribute}, an operator and a quoted value,
    // ended by a comma or the line's end. "==" is listed before "=" so that it is never read as an
    // assignment.
    static const QRegularExpression keyPattern(
        QStringLiteral(R"re(\s*([A-Z_]+)(?:\{([^}]*)\})?\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"\s*(?:,|$))re"));
    std::vector<Rule> rules;
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        Rule rule;
        qsizetype at = 0;
        while (at < line.size()) {
            const auto m = keyPattern.match(line, at, QRegularExpression::NormalMatch,
                                            QRegularExpression::AnchorAtOffsetMatchOption);
            if (!m.hasMatch()) {
                ADD_FAILURE() << "cannot read: " << line.toStdString();
                break;
            }
            rule.push_back({m.captured(1), m.captured(2), m.captured(3), m.captured(4)});
            at = m.capturedEnd();
        }
        // Every non-blank, non-comment line becomes one rule, so rule indices match line order for
        // GOTO.
        rules.push_back(rule);
    }
    return rules;
}

// udev's pattern match: shell globs, with '|' between alternatives.
bool patternMatches(const QString& pattern, const QString& value) {
    // Each '|' alternative is tried with fnmatch and flags 0, which returns 0 on a match.
    for (const QString& alternative : pattern.split(QLatin1Char('|')))
        if (::fnmatch(alternative.toUtf8().constData(), value.toUtf8().constData(), 0) == 0) return true;
    return false;
}

bool keyMatches(const Key& key, const std::optional<QString>& value) {
    // An absent field never matches, so "!=" on a missing attribute holds.
    const bool matched = value && patternMatches(key.value, *value);
    // Any operator other than "==" is treated as "!="; callers pass only match keys.
    return key.op == QLatin1String("==") ? matched : !matched;
}

std::optional<QString> field(const Device& d, const Key& key, bool ofParents) {
    // Parent keys are the device key plus a trailing S, so ATTRS reads ATTR and KERNELS reads
    // KERNEL.
    const QString name = ofParents ? key.name.chopped(1) : key.name;  // SUBSYSTEMS -> SUBSYSTEM
    if (name == QLatin1String("KERNEL")) return d.kernel;
    if (name == QLatin1String("SUBSYSTEM")) return d.subsystem;
    if (name == QLatin1String("DRIVER")) return d.driver;
    if (name == QLatin1String("ATTR")) {
        const auto it = d.attrs.find(key.attr);
        if (it == d.attrs.end()) return std::nullopt;
        return it->second;
    }
    ADD_FAILURE() << "the matcher does not know " << key.name.toStdString();
    return std::nullopt;
}

bool isParentKey(const QString& name) {
    return name == QLatin1String("SUBSYSTEMS") || name == QLatin1String("KERNELS") ||
           name == QLatin1String("DRIVERS") || name == QLatin1String("ATTRS");
}

bool isMatchKey(const Key& key) { return key.op == QLatin1String("==") || key.op == QLatin1String("!="); }

struct Grant {
    QString group;
    QString mode;
    QStringList tags;
    // Defaulted equality compares group, mode and the tag list in order.
    bool operator==(const Grant&) const = default;
};

// Runs the rules over one device the way udev does: keys on the device itself,
// parent keys all on one device of the chain, GOTO to a LABEL further down.
Grant evaluate(const std::vector<Rule>& rules, const Chain& chain) {
    // First pass maps each label to its rule index; a repeated label keeps its last index.
    std::map<QString, size_t> labels;
    for (size_t i = 0; i < rules.size(); ++i)
        for (const Key& key : rules[i])
            if (key.name == QLatin1String("LABEL")) labels[key.value] = i;

    Grant grant;
    for (size_t i = 0; i < rules.size(); ++i) {
        const Rule& rule = rules[i];
        bool matched = true;
        std::vector<const Key*> parentKeys;
        for (const Key& key : rule) {
            if (!isMatchKey(key)) continue;
            if (isParentKey(key.name))
                parentKeys.push_back(&key);
            else
                matched = matched && keyMatches(key, field(chain.front(), key, false));
        }
        // All of a rule's parent keys must hold on a single device, which may be the event device
        // itself. For example, SUBSYSTEMS=="i2c" with ATTRS{class} fails on the chains here,
        // because the i2c adapter has no class and the PCI device is not in the i2c subsystem.
        if (matched && !parentKeys.empty()) {
            bool onOneDevice = false;
            for (const Device& d : chain) {
                bool all = true;
                for (const Key* key : parentKeys) all = all && keyMatches(*key, field(d, *key, true));
                if (all) {
                    onOneDevice = true;
                    break;
                }
            }
            matched = onOneDevice;
        }
        if (!matched) continue;

        std::optional<QString> jump;
        for (const Key& key : rule) {
            if (isMatchKey(key)) continue;
            // A later matching rule overwrites group and mode, while tags accumulate.
            if (key.name == QLatin1String("GROUP"))
                grant.group = key.value;
            else if (key.name == QLatin1String("MODE"))
                grant.mode = key.value;
            else if (key.name == QLatin1String("TAG") && key.op == QLatin1String("+="))
                grant.tags.append(key.value);
            else if (key.name == QLatin1String("GOTO"))
                jump = key.value;
            else if (key.name != QLatin1String("LABEL"))
                ADD_FAILURE() << "the matcher does not know " << key.name.toStdString()
                              << key.op.toStdString();
        }
        if (jump) {
            const auto it = labels.find(*jump);
            // Only forward jumps are accepted, which also keeps evaluation from looping.
            if (it == labels.end() || it->second <= i) {
                ADD_FAILURE() << "GOTO without a LABEL below it: " << jump->toStdString();
                break;
            }
            // For example, a label on rule 5 sets i to 4, and the loop's ++i lands on 5.
            i = it->second - 1;  // the loop steps onto the label's line
        }
    }
    return grant;
}

QString ruleText() {
    QFile file(QStringLiteral(DOVRA_FIXTURES_DIR "/../../packaging/60-dovra-i2c.rules"));
    // EXPECT rather than ASSERT because the function returns a value; an unreadable file then
    // yields no rules, and the ASSERT below fails.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return QString::fromUtf8(file.readAll());
}

// The i2c-dev character device: the event device that the rule must grant.
Device i2cDev(int n) {
    return {QStringLiteral("i2c-%1").arg(n), QStringLiteral("i2c-dev"), {}, {{"dev", "89:0"}}};
}
// The I2C adapter, parent of its i2c-dev node, identified by its name attribute.
Device adapter(int n, const char* name) {
    return {QStringLiteral("i2c-%1").arg(n), QStringLiteral("i2c"), {}, {{"name", QLatin1String(name)}}};
}
Device pci(const char* slot, const char* pciClass, const char* driver) {
    return {QLatin1String(slot),
            QStringLiteral("pci"),
            QLatin1String(driver),
            {{"class", QLatin1String(pciClass)}, {"vendor", "0x8086"}}};
}
Device drm(const char* kernel) {
    return {QLatin1String(kernel), QStringLiteral("drm"), {}, {{"status", "connected"}}};
}
Device platform(const char* kernel, const char* driver) {
    return {QLatin1String(kernel), QStringLiteral("platform"), QLatin1String(driver), {}};
}
// Top of every PCI chain, with no subsystem, driver or attributes to match.
const Device kRootBus{QStringLiteral("pci0000:00"), {}, {}, {}};

// Device attribute sets as sysfs shows them on real machines.
TEST(UdevRule, GrantsDisplayBusesOnly) {
    // What a granted bus ends with; `untouched` stays empty because no assignment ran.
    const Grant granted{QStringLiteral("i2c"), QStringLiteral("0660"), {QStringLiteral("uaccess")}};
    const Grant untouched{};
    const struct {
        const char* what;
        Chain chain;
        Grant expected;
    } cases[] = {
        {"integrated GPU, DDC bus on the PCI device",
         {i2cDev(5), adapter(5, "i915 gmbus dpb"), pci("0000:00:02.0", "0x030000", "i915"), kRootBus},
         granted},
        {"integrated GPU, DisplayPort AUX under its connector",
         {i2cDev(7), adapter(7, "DPDDC-B"), drm("card0-DP-1"), drm("card0"),
          pci("0000:00:02.0", "0x030000", "i915"), kRootBus},
         granted},
        {"discrete GPU behind a PCI bridge, two-digit bus",
         {i2cDev(12), adapter(12, "AMDGPU DM i2c hw bus 1"), pci("0000:03:00.0", "0x030000", "amdgpu"),
          pci("0000:00:01.1", "0x060400", "pcieport"), kRootBus},
         granted},
        {"3D controller (class 0x0302)",
         {i2cDev(9), adapter(9, "NVIDIA i2c adapter 4"), pci("0000:01:00.0", "0x030200", "nvidia"), kRootBus},
         granted},
        {"display controller that is not a PCI device: AUX under a DRM connector",
         {i2cDev(3), adapter(3, "DP-AUX"), drm("card0-DP-1"), drm("card0"),
          platform("display-subsystem", "rockchip-drm")},
         granted},
        {"chipset SMBus with memory-module EEPROMs",
         {i2cDev(0), adapter(0, "SMBus I801 adapter at efa0"), pci("0000:00:1f.4", "0x0c0500", "i801_smbus"),
          kRootBus},
         untouched},
        {"AMD chipset SMBus",
         {i2cDev(1), adapter(1, "SMBus PIIX4 adapter port 0 at 0b00"),
          pci("0000:00:14.0", "0x0c0500", "piix4_smbus"), kRootBus},
         untouched},
        {"touchpad bus of a DesignWare controller",
         {i2cDev(2), adapter(2, "Synopsys DesignWare I2C adapter"),
          platform("i2c_designware.0", "i2c_designware"), pci("0000:00:15.0", "0x118000", "intel-lpss"),
          kRootBus},
         untouched},
        {"a class that only begins like a display controller's",
         {i2cDev(4), adapter(4, "odd"), pci("0000:00:1e.0", "0x0300", "odd"), kRootBus},
         untouched},
        {"a class with 0x03 inside it",
         {i2cDev(4), adapter(4, "odd"), pci("0000:00:1e.0", "0x110300", "odd"), kRootBus},
         untouched},
        {"USB-to-I2C bridge",
         {i2cDev(14),
          adapter(14, "CP2112 SMBus Bridge on hidraw0"),
          {QStringLiteral("0003:10C4:EA90.0001"), QStringLiteral("hid"), QStringLiteral("cp2112"), {}},
          {QStringLiteral("1-2"), QStringLiteral("usb"), QStringLiteral("usb"), {{"bDeviceClass", "00"}}}},
         untouched},
        {"the adapter device itself, not its i2c-dev node",
         {adapter(5, "i915 gmbus dpb"), pci("0000:00:02.0", "0x030000", "i915"), kRootBus},
         untouched},
        {"the DRM card node of a display controller",
         {drm("card0"), pci("0000:00:02.0", "0x030000", "i915"), kRootBus},
         untouched},
    };
    const auto rules = parseRules(ruleText());
    ASSERT_FALSE(rules.empty());
    // Each chain is evaluated over the whole rule file, and the case's description labels any
    // failure.
    for (const auto& c : cases) EXPECT_EQ(evaluate(rules, c.chain), c.expected) << c.what;
}

// The matcher above must read udev's syntax as udev does, or the table proves nothing.
TEST(UdevRule, MatcherFollowsUdevSemantics) {
    // A display bus chain without a root bus; the cases below test the matcher, not the packaged
    // file.
    const Chain chain = {i2cDev(5), adapter(5, "x"), pci("0000:00:02.0", "0x030000", "i915")};
    const struct {
        const char* rules;
        bool granted;
    } cases[] = {
        {R"(KERNEL=="i2c-[0-9]*", TAG+="uaccess")", true},
        {R"(KERNEL=="i2c-[a-z]*", TAG+="uaccess")", false},
        {R"(KERNEL=="nvme*|i2c-*", TAG+="uaccess")", true},
        {R"(SUBSYSTEM!="i2c-dev", TAG+="uaccess")", false},
        // Parent keys of one rule must hold on one and the same device.
        {R"(SUBSYSTEMS=="pci", ATTRS{class}=="0x03*", TAG+="uaccess")", true},
        {R"(SUBSYSTEMS=="i2c", ATTRS{class}=="0x03*", TAG+="uaccess")", false},
        {R"(ATTRS{name}=="x", TAG+="uaccess")", true},
        {"GOTO=\"skip\"\nTAG+=\"uaccess\"\nLABEL=\"skip\"", false},
    };
    // Only the uaccess tag decides each case.
    for (const auto& c : cases) {
        const Grant grant = evaluate(parseRules(QLatin1String(c.rules)), chain);
        EXPECT_EQ(grant.tags.contains(QStringLiteral("uaccess")), c.granted) << c.rules;
    }
}

}  // namespace
