// The verified-boot keys of the Signature page on the modern sample (vbmeta
// chaining to vbmeta_system, both SHA256_RSA2048, their test keys beside the
// package): keys checked on choice, the public key exported in the form a
// chain descriptor carries, the assignments kept in the workspace's settings,
// and the window's pack with and without keys and with verification disabled.

#include "pagetesting.h"

#include "core/process.h"
#include "core/runlog.h"
#include "pipeline/samplepackage.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <openssl/bn.h>

#include <memory>

namespace {

ProcessResult run(const QString &program, const QStringList &args)
{
    ProcessOptions o;
    o.timeoutMs = 300000;
    o.mergeChannels = true;
    o.log = false;
    return runProcess(program, args, o);
}

quint64 be(const QByteArray &b, qsizetype at, int size)
{
    quint64 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

// The public key of the chain descriptor for partition in a vbmeta image,
// read by hand: the descriptors lie in the auxiliary block, which follows
// the 256-byte header and the authentication block (its size a u64 at 12);
// their offset and size inside it are u64s at 96 and 104. A chain
// descriptor (tag 4) holds rollback index location, name length, public
// key length and flags (u32 each), 60 reserved bytes, the name, the key.
QByteArray chainedPublicKey(const QByteArray &image, const QByteArray &partition)
{
    const qsizetype aux = 256 + qsizetype(be(image, 12, 8));
    qsizetype at = aux + qsizetype(be(image, 96, 8));
    const qsizetype end = at + qsizetype(be(image, 104, 8));
    while (at + 16 <= end) {
        const quint64 tag = be(image, at, 8);
        const qsizetype following = qsizetype(be(image, at + 8, 8));
        if (tag == 4) {
            const qsizetype nameLength = qsizetype(be(image, at + 20, 4));
            const qsizetype keyLength = qsizetype(be(image, at + 24, 4));
            const qsizetype name = at + 16 + 16 + 60;
            if (image.mid(name, nameLength) == partition)
                return image.mid(name + nameLength, keyLength);
        }
        at += 16 + following;
    }
    return QByteArray();
}

// The public key format a bootloader embeds, worked out from the modulus
// openssl prints: key bits (u32), n0inv = -1/n mod 2^32 (u32), n, and
// rr = 2^(2*bits) mod n, all big-endian, n and rr bits/8 bytes each.
QByteArray publicKeyFromModulus(const QByteArray &modulusHex)
{
    BIGNUM *n = nullptr;
    EXPECT_GT(BN_hex2bn(&n, modulusHex.constData()), 0);
    const int bits = BN_num_bits(n);
    BN_CTX *ctx = BN_CTX_new();
    BIGNUM *two32 = BN_new();
    BN_set_word(two32, 1);
    BN_lshift(two32, two32, 32);
    BIGNUM *low = BN_new();
    BN_mod(low, n, two32, ctx);
    BIGNUM *inverse = BN_mod_inverse(nullptr, low, two32, ctx);
    BIGNUM *n0inv = BN_new();
    BN_sub(n0inv, two32, inverse);
    BIGNUM *rr = BN_new();
    BN_set_word(rr, 1);
    BN_lshift(rr, rr, 2 * bits);
    BN_mod(rr, rr, n, ctx);
    QByteArray out(8 + 2 * (bits / 8), '\0');
    auto *p = reinterpret_cast<unsigned char *>(out.data());
    for (int i = 0; i < 4; ++i)
        p[i] = quint8(quint32(bits) >> (24 - 8 * i));
    BN_bn2binpad(n0inv, p + 4, 4);
    BN_bn2binpad(n, p + 8, bits / 8);
    BN_bn2binpad(rr, p + 8 + bits / 8, bits / 8);
    for (BIGNUM *b : {n, two32, low, inverse, n0inv, rr})
        BN_free(b);
    BN_CTX_free(ctx);
    return out;
}

// Answers the pack's question box with Yes or No.
ModalAnswerer::Handler press(QMessageBox::StandardButton button)
{
    return [button](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr) << w->metaObject()->className();
        box->button(button)->click();
    };
}

class VerifiedBootKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        openssl = findTool(QStringLiteral("openssl"));
        ASSERT_FALSE(openssl.isEmpty()) << "tool openssl is missing: run scripts/setup";
        package = makeSample(QStringLiteral("modern.img"));
        ASSERT_FALSE(HasFatalFailure());
        keys = ws.file(QStringLiteral("modern.avb-keys/"));
        window = makeInitializedWindow();
        load(package);
    }

    QString makeSample(const QString &name)
    {
        SamplePackageOptions options;
        options.dynamicPartitions = true;
        QString error;
        const QString path = ws.file(name);
        EXPECT_EQ(makeSamplePackage(path, options, &error), 0) << error.toStdString();
        return path;
    }

    // Loads a package through the Load button: the system and the kernel.
    void load(const QString &path)
    {
        ModalAnswerer answerer({tickDepth({QStringLiteral("checkBox_Kernel"), QStringLiteral("checkBox_Product")}),
                                chooseFile(path)});
        child<QPushButton>(*window, QStringLiteral("usbUnpackBtn"))->click();
        ASSERT_TRUE(waitForRunEnd(*window));
        ASSERT_EQ(answerer.shown.size(), 3);
        ASSERT_EQ(answerer.shown[2].text, QStringLiteral("Unpack success!"));
    }

    QString makeKey(const QString &name, const QStringList &options)
    {
        const QString path = ws.file(name);
        const ProcessResult r = run(openssl, QStringList{QStringLiteral("genpkey")} + options
                                                 + QStringList{QStringLiteral("-out"), path});
        EXPECT_TRUE(r.ok()) << r.output.toStdString();
        return path;
    }

    // Chooses file for slot; the boxes shown after the file dialog.
    QStringList choose(const QString &slot, const QString &file)
    {
        ModalAnswerer answerer({chooseFile(file)});
        child<QPushButton>(*window, QStringLiteral("pushButton_VbmetaKeyChoose_") + slot)->click();
        QStringList shown = boxes(answerer);
        if (!shown.isEmpty())
            shown.removeFirst(); // the file dialog
        return shown;
    }

    QString keyField(const QString &slot)
    {
        return child<QLineEdit>(*window, QStringLiteral("lineEdit_VbmetaKey_") + slot)->text();
    }

    // Edits build.prop and packs through the Pack button; the boxes shown
    // after the file dialog.
    QStringList packEdited(const QString &output, QList<ModalAnswerer::Handler> more = {})
    {
        QFile prop(QStringLiteral("./tmp/level2/system/build.prop"));
        EXPECT_TRUE(prop.open(QIODevice::Append));
        prop.write("ro.product.edited=1\n");
        prop.close();
        ModalAnswerer answerer(QList<ModalAnswerer::Handler>{chooseFile(output)} + more);
        child<QPushButton>(*window, QStringLiteral("usbPackBtn"))->click();
        EXPECT_TRUE(waitForRunEnd(*window));
        QStringList shown = boxes(answerer);
        if (!shown.isEmpty())
            shown.removeFirst();
        return shown;
    }

    ProcessResult cli(const QStringList &args)
    {
        return run(buildDir() + QStringLiteral("/imagewright-cli"),
                   QStringList{QStringLiteral("--workdir"), ws.file(QStringLiteral("cli-ws"))} + args);
    }

    TempWorkspace ws;
    QString openssl, package, keys;
    std::unique_ptr<Wrightbench> window;
};

} // namespace

TEST_F(VerifiedBootKeys, KeysAreCheckedWhenChosen)
{
    // One slot per vbmeta, with the algorithm each is signed with.
    // The Signature tab opens for a package with vbmeta, whatever the depth.
    auto *tabs = child<QTabWidget>(*window, QStringLiteral("tabWidget"));
    EXPECT_TRUE(tabs->isTabEnabled(tabs->indexOf(child<QWidget>(*window, QStringLiteral("tab_Signature")))));
    EXPECT_FALSE(child<QWidget>(*window, QStringLiteral("groupBox_SignatureKeys"))->isEnabled())
        << "the apk keys need the system apks unpacked";
    for (const char *slot : {"vbmeta", "vbmeta_system"})
        EXPECT_EQ(child<QLabel>(*window, QStringLiteral("label_VbmetaAlgorithm_") + QLatin1String(slot))->text(),
                  QStringLiteral("SHA256_RSA2048"));

    const QString good = keys + QStringLiteral("vbmeta.pem");
    EXPECT_EQ(choose(QStringLiteral("vbmeta"), good), QStringList());
    EXPECT_EQ(keyField(QStringLiteral("vbmeta")), good);

    const QString rsa4096 = makeKey(QStringLiteral("big.pem"), {QStringLiteral("-algorithm"), QStringLiteral("RSA"),
                                                               QStringLiteral("-pkeyopt"),
                                                               QStringLiteral("rsa_keygen_bits:4096")});
    const QString ec = makeKey(QStringLiteral("ec.pem"), {QStringLiteral("-algorithm"), QStringLiteral("EC"),
                                                         QStringLiteral("-pkeyopt"),
                                                         QStringLiteral("ec_paramgen_curve:P-256")});
    // Protected by a passphrase: refused at once, never asked for.
    const QString locked = makeKey(QStringLiteral("locked.pem"),
                                   {QStringLiteral("-algorithm"), QStringLiteral("RSA"), QStringLiteral("-pkeyopt"),
                                    QStringLiteral("rsa_keygen_bits:2048"), QStringLiteral("-aes256"),
                                    QStringLiteral("-pass"), QStringLiteral("pass:secret")});
    const QString publicOnly = ws.file(QStringLiteral("public.pem"));
    ASSERT_TRUE(run(openssl, {QStringLiteral("pkey"), QStringLiteral("-in"), good, QStringLiteral("-pubout"),
                              QStringLiteral("-out"), publicOnly})
                    .ok());
    const struct
    {
        QString slot;
        QString file;
        QString reason;
    } refused[] = {
        {QStringLiteral("vbmeta"), rsa4096,
         QStringLiteral("it is an RSA key of 4096 bits; vbmeta is signed with SHA256_RSA2048, which needs 2048 bits")},
        {QStringLiteral("vbmeta"), ec, QStringLiteral("the key is of type EC; vbmeta is signed with RSA keys")},
        {QStringLiteral("vbmeta"), locked,
         QStringLiteral("the private key is protected by a passphrase; vbmeta is signed with an unencrypted PEM key")},
        {QStringLiteral("vbmeta"), publicOnly,
         QStringLiteral("the file holds no PEM private key (a certificate or a public key cannot sign)")},
        // The right size, but not the key vbmeta's chain descriptor names.
        {QStringLiteral("vbmeta_system"), good,
         QStringLiteral("it is not the key vbmeta chains vbmeta_system to: the bootloader checks vbmeta_system "
                        "against the public key in the chain descriptor of vbmeta and would refuse vbmeta_system "
                        "signed with this key")},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.file.toStdString());
        const QString before = keyField(c.slot);
        EXPECT_EQ(choose(c.slot, c.file),
                  QStringList{QStringLiteral("Error: This key cannot sign %1: %2").arg(c.slot, c.reason)});
        EXPECT_EQ(keyField(c.slot), before) << "nothing assigned";
    }
    EXPECT_FALSE(child<QPushButton>(*window, QStringLiteral("pushButton_VbmetaKeyExport_vbmeta_system"))->isEnabled());

    // The rows follow a switch of the language.
    window->applyLanguage(QStringLiteral("zh_CN"), false);
    EXPECT_EQ(child<QPushButton>(*window, QStringLiteral("pushButton_VbmetaKeyChoose_vbmeta"))->text(),
              QStringLiteral("选择..."));
    EXPECT_EQ(keyField(QStringLiteral("vbmeta")), good);
    EXPECT_TRUE(child<QLabel>(*window, QStringLiteral("label_VerifiedBootNote"))->text().startsWith(
        QStringLiteral("当 vbmeta 所覆盖的分区有改动时")));

    // The workspace's settings keep the path, never the key.
    const QByteArray settings = readFile(QStringLiteral("res/ConfigItem.xml"));
    EXPECT_TRUE(settings.contains(good.toUtf8())) << settings.toStdString();
    EXPECT_FALSE(settings.contains("PRIVATE KEY"));
    EXPECT_FALSE(settings.contains(readFile(good).mid(40, 40)));
}

TEST_F(VerifiedBootKeys, ExportWritesThePublicKeyAChainDescriptorCarries)
{
    const QString key = keys + QStringLiteral("vbmeta_system.pem");
    ASSERT_EQ(choose(QStringLiteral("vbmeta_system"), key), QStringList());
    const QString exported = ws.file(QStringLiteral("exported.bin"));
    {
        ModalAnswerer answerer({chooseFile(exported)});
        child<QPushButton>(*window, QStringLiteral("pushButton_VbmetaKeyExport_vbmeta_system"))->click();
        ASSERT_EQ(answerer.shown.size(), 2);
        EXPECT_EQ(answerer.shown[1].title, QStringLiteral("Info"));
    }
    const ProcessResult modulus =
        run(openssl, {QStringLiteral("rsa"), QStringLiteral("-in"), key, QStringLiteral("-noout"), QStringLiteral("-modulus")});
    ASSERT_TRUE(modulus.ok()) << modulus.output.toStdString();
    const QByteArray hex = modulus.output.trimmed().mid(modulus.output.indexOf('=') + 1);
    const QByteArray bytes = readFile(exported);
    EXPECT_EQ(bytes.size(), 8 + 2 * 256);
    EXPECT_EQ(bytes.toHex(), publicKeyFromModulus(hex).toHex());
    // The same bytes vbmeta names for vbmeta_system.
    EXPECT_EQ(bytes.toHex(), chainedPublicKey(readFile(QStringLiteral("./tmp/level1/vbmeta.PARTITION")), "vbmeta_system").toHex());
}

TEST_F(VerifiedBootKeys, AssignmentsOutliveARestartAndGoWithAnotherPackage)
{
    const QString top = keys + QStringLiteral("vbmeta.pem");
    const QString chained = keys + QStringLiteral("vbmeta_system.pem");
    ASSERT_EQ(choose(QStringLiteral("vbmeta"), top), QStringList());
    ASSERT_EQ(choose(QStringLiteral("vbmeta_system"), chained), QStringList());

    // A new window (the program started again) loading the same package.
    window.reset();
    window = makeInitializedWindow();
    load(package);
    EXPECT_EQ(keyField(QStringLiteral("vbmeta")), top);
    EXPECT_EQ(keyField(QStringLiteral("vbmeta_system")), chained);
    EXPECT_EQ(window->lastPackOptions().avbKeys.size(), 0) << "nothing packed yet";

    // Another sample is signed with keys of its own: both assignments go,
    // with a note in the run log.
    const QString other = makeSample(QStringLiteral("other.img"));
    load(other);
    EXPECT_EQ(keyField(QStringLiteral("vbmeta")), QString());
    EXPECT_EQ(keyField(QStringLiteral("vbmeta_system")), QString());
    const QStringList log = RunLog::instance().linesSince(0);
    EXPECT_TRUE(log.filter(QStringLiteral("Verified-boot key for vbmeta_system unassigned")).size() == 1)
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(readFile(QStringLiteral("res/ConfigItem.xml")).contains(top.toUtf8()));
    load(package);
    EXPECT_EQ(keyField(QStringLiteral("vbmeta")), QString());
}

TEST_F(VerifiedBootKeys, PackWithoutAKeyStopsWithTheWindowsWaysOut)
{
    const QString output = ws.file(QStringLiteral("packed.img"));
    const QStringList shown = packEdited(output);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0],
              QStringLiteral("Pack Error: The pack stopped before writing the package: vbmeta would no longer match the "
                             "changed partitions (system), and no verified-boot key is assigned for vbmeta_system.\n\n"
                             "Either assign the key for vbmeta_system under \"Verified-boot keys\" on the Signature "
                             "page, or tick \"Pack with verification disabled\" there (for unlocked devices only)."));
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_EQ(QDir(ws.path()).entryList({QStringLiteral("*packed*"), QStringLiteral(".iwtmp-*")},
                                        QDir::AllEntries | QDir::Hidden),
              QStringList());
    EXPECT_EQ(child<QTabWidget>(*window, QStringLiteral("tabWidget"))->currentWidget()->objectName(),
              QStringLiteral("tab_Signature"));
}

TEST_F(VerifiedBootKeys, PackWithTheKeysVerifies)
{
    ASSERT_EQ(choose(QStringLiteral("vbmeta"), keys + QStringLiteral("vbmeta.pem")), QStringList());
    ASSERT_EQ(choose(QStringLiteral("vbmeta_system"), keys + QStringLiteral("vbmeta_system.pem")), QStringList());
    const QString output = ws.file(QStringLiteral("packed.img"));
    const QStringList shown = packEdited(output);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("Success: Pack success!"));
    EXPECT_EQ(window->lastPackOptions().avbKeys.value(QStringLiteral("vbmeta_system")),
              keys + QStringLiteral("vbmeta_system.pem"));
    const ProcessResult verify = cli({QStringLiteral("vbmeta"), QStringLiteral("verify"), output});
    EXPECT_EQ(verify.exitCode, 0) << verify.output.toStdString();
}

TEST_F(VerifiedBootKeys, PackWithVerificationDisabledSetsTheFlags)
{
    auto *box = child<QCheckBox>(*window, QStringLiteral("checkBox_AvbDisableVerification"));
    ASSERT_TRUE(box->isEnabled());
    {
        // Asked first; No leaves it as it was.
        ModalAnswerer answerer({press(QMessageBox::No)});
        box->click();
        ASSERT_EQ(answerer.shown.size(), 1);
        EXPECT_TRUE(answerer.shown[0].text.contains(QStringLiteral("a locked device refuses to boot it")));
        EXPECT_FALSE(box->isChecked());
    }
    {
        ModalAnswerer answerer({press(QMessageBox::Yes)});
        box->click();
        EXPECT_TRUE(box->isChecked());
    }
    const QString output = ws.file(QStringLiteral("packed.img"));
    const QStringList shown = packEdited(output);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("Success: Pack success!"));
    EXPECT_TRUE(window->lastPackOptions().avbDisableVerification);

    // The flags of vbmeta's header: a big-endian u32 at byte 120.
    const QString out = ws.file(QStringLiteral("packed-entries/"));
    const ProcessResult unpacked = cli({QStringLiteral("package"), QStringLiteral("unpack"), output, out});
    ASSERT_TRUE(unpacked.ok()) << unpacked.output.toStdString();
    const QByteArray vbmeta = readFile(out + QStringLiteral("vbmeta.PARTITION"));
    ASSERT_EQ(vbmeta.left(4), QByteArray("AVB0"));
    EXPECT_EQ(be(vbmeta, 120, 4), 3u);
}

TEST_F(VerifiedBootKeys, APackageWithoutVbmetaNeedsNoKeyAndKeepsTheAssignments)
{
    const QString top = keys + QStringLiteral("vbmeta.pem");
    ASSERT_EQ(choose(QStringLiteral("vbmeta"), top), QStringList());

    QString error;
    const QString legacy = ws.file(QStringLiteral("legacy.img"));
    ASSERT_EQ(makeSamplePackage(legacy, {}, &error), 0) << error.toStdString();
    load(legacy);
    EXPECT_EQ(child<QLabel>(*window, QStringLiteral("label_VerifiedBootNote"))->text(),
              QStringLiteral("The loaded package has no vbmeta: it carries no verified-boot metadata, and its pack "
                             "needs no key."));
    EXPECT_EQ(window->findChild<QPushButton *>(QStringLiteral("pushButton_VbmetaKeyChoose_vbmeta")), nullptr);
    EXPECT_FALSE(child<QCheckBox>(*window, QStringLiteral("checkBox_AvbDisableVerification"))->isEnabled());

    // Nothing judged them: back on the modern sample the key is there again.
    load(package);
    EXPECT_EQ(keyField(QStringLiteral("vbmeta")), top);
}
