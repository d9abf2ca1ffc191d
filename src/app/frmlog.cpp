/*
 * Builds and starts the login window. The constructor lays out the login area and the invigilator
 * panel in twips and attaches a transfer-progress watcher to the FTP channel. If another copy
 * runs, it refuses the start; otherwise it runs start-up. Start-up puts the layout's paths and the
 * exam database into the session, updates ExamInfo and reads it into session fields and panel
 * controls, lists StuInfo's class numbers, and takes per-type question counts from QuestionStyle.
 * Errors go to startupError, after which Form_Load lays the student notice over the login area
 * until Command1 hides it. A close is refused while the channel is still transferring.
 */
#include "frmlog.h"

#include "exam_db/recordset.h"
#include "platform/application.h"
#include "platform/ftp_channel.h"
#include "platform/run_time_error.h"
#include "platform/settings.h"
#include "platform/text_number.h"
#include "session/exam_session.h"
#include "transfer/transfer_progress.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace lumora {
namespace {

// Window width in twips; control positions such as the centred Command1 and the full-width labels
// are computed from it.
constexpr int WidthTwips = 7200;
// Error number thrown when an ExamInfo text field is Null.
constexpr int NullUse = 94;

// A text field of ExamInfo; a Null is an error, as reading it into text would be.
QString textField(const Recordset& rs, const QString& column) {
    const QVariant v = rs.value(column);
    if (v.isNull())
        throw RunTimeError(NullUse, QStringLiteral("无效使用 Null（ExamInfo.%1）").arg(column));
    // A whole-valued double is formatted as an integer, e.g. 120.0 becomes "120"; every other
    // value uses QVariant's own text.
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == qint64(d))
            return QString::number(qint64(d));
    }
    return v.toString();
}

// Sets the object name and returns the same widget, so creating and naming fit in one expression.
template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

// Converts every edge from twips to pixels through twips() before setting the geometry.
void place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(twips(left), twips(top), twips(width), twips(height));
}

} // namespace

bool serverAddressUnset(const QVariant& stored) {
    if (stored.isNull())
        return true;
    const QString text = stored.toString().trimmed();
    for (const QChar c : text)
        if (c != u'0' && c != u'.' && c != u':')
            return false;
    return true; // empty, "0", "0.0.0.0", "::"
}

QString frmlog::noticeText() {
    const QStringList lines{
        QStringLiteral("【提示】"),
        QStringLiteral(" 1、为了保证网络通畅，有防火墙弹出提示时请选---【解除阻止】。"),
        QStringLiteral(" 2、简答、操作类题目要自己手工保存，一定注意。"),
        QStringLiteral(" 3、虽然程序会定时备份试卷到服务器，但考生在完成关键部分操作后也可"
                       "           手动执行---【上传试卷】---以便发生意外时从服务器恢复试卷。"),
        QStringLiteral(" 4、上传服务器时要确保收到---【文件传输成功】---的回送消息。"),
        QStringLiteral(" 5、出现断电、死机等现象造成机器重新启动时一定要由监考老师来处理，"
                       "            因自行处理而丢失数据后果自负。"),
        QStringLiteral("     有问题请及时联系监考教师，不按要求操作造成的后果由考生自负。"),
        QStringLiteral("     登陆成功后可通过【帮助】菜单继续查看提示。"),
        QString(),
        QStringLiteral("【警告】"),
        QStringLiteral("1、禁止使用一切移动存储设备，发现携带移动存储设备或者通讯设备进考场，"
                       "不管是否使用均视为作弊！"),
        QStringLiteral("2、考试中的违规操作均会记录在服务器！"),
    };
    // The joined lines get one leading newline and two trailing ones; the empty QString entry
    // gives the blank line between the two sections.
    return QLatin1Char('\n') + lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
}

// The widgets are built before the channel and the progress watcher because the watcher takes
// LinkState. The refused path returns before start-up and Form_Load, so no database is opened.
frmlog::frmlog(const QString& programFolder, bool anotherCopyRunning, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("frmlog"));
    setWindowTitle(QStringLiteral("登录窗"));
    buildLoginArea();
    buildPanel();
    Inet1 = named(new FtpChannel(this), "Inet1");
    // The watcher is parented to this window; it fetches the session's transfer context through
    // the lambda when it asks, rather than holding it now.
    new LoginTransferProgress(
        *Inet1, *LinkState, TransferDone, [] { return ExamSession::instance().transferContext(); },
        this);

    // Start-up, in order.
    setHeightTwips(LoginHeightTwips);
    // The refusal is shown and recorded; refused() then tells the caller to end the program.
    if (anotherCopyRunning) {
        ExamSession::instance().dialogs().message(QStringLiteral("程序还在执行，请稍后再登陆 ！"));
        refused_ = true;
        return;
    }
    // A start-up error stops start-up where it happened but not construction: Form_Load still runs
    // afterwards.
    try {
        startup(programFolder);
    } catch (const RunTimeError& e) {
        startupError(e);
    }
    Form_Load();
}

frmlog::~frmlog() = default;

// The width stays fixed at WidthTwips; only the height changes.
void frmlog::setHeightTwips(int t) {
    setFixedSize(twips(WidthTwips), twips(t));
}

Recordset& frmlog::rsLogin() {
    // The main window closes the connection when it unloads; a login window
    // left open must not use the one that is gone.
    Database& db = ExamSession::instance().db();
    // A recordset is remade when none exists or when the existing one is bound to a different
    // Database object than the session's current one.
    if (!rsLogin_ || &rsLogin_->database() != &db)
        rsLogin_ = std::make_unique<Recordset>(db);
    return *rsLogin_;
}

void frmlog::startup(const QString& programFolder) {
    ExamSession& s = ExamSession::instance();
    // Paths come from the program folder's layout, and the archive root from rootFolder().
    const ExamLayout layout = ExamLayout::forProgramFolder(programFolder);
    s.AppPath = layout.appPath;
    s.DbfPath = layout.dbfPath();
    s.DataPath = layout.dataPath();
    s.ArchiveRoot = rootFolder();

    s.ConnString = layout.databaseFile();
    // Any RunTimeError from here on ends start-up at that point and goes to the constructor's
    // catch.
    s.ExamDatabase = Database::open(s.ConnString, settings::databaseKey());

    Recordset& rs = rsLogin();
    rs.open(QStringLiteral("Select * From ExamInfo"));
    // Only an address that was never set is replaced: a host name or an
    // IPv6 address names the server as well as a dotted one.
    if (serverAddressUnset(rs.value(QStringLiteral("SeverIp"))))
        rs.setValue(QStringLiteral("SeverIp"), s.identity().localIp());
    // Each start-up overwrites the exam date with the current time, and update() writes it back
    // before any field is read.
    rs.setValue(QStringLiteral("考试日期"), isoDateTime(s.clock().now()));
    rs.update();

    // Each textField call throws on a Null column, so a Null ends start-up before the later fields
    // and controls are filled.
    s.ServerIP = textField(rs, QStringLiteral("SeverIp"));
    s.UnitName = textField(rs, QStringLiteral("DanWei")).trimmed();
    s.CourseName = textField(rs, QStringLiteral("CourseName")).trimmed();
    s.CourseStyle = textField(rs, QStringLiteral("CourseStyle"));
    // Joins the term text and the sitting number around 第 and 场; e.g. term T and sitting 2 give
    // T第2场.
    s.SittingName = textField(rs, QStringLiteral("XueQi")).trimmed() + QStringLiteral("第") +
                    textField(rs, QStringLiteral("ChangCi")).trimmed() + QStringLiteral("场");
    s.ExamMinutes = textField(rs, QStringLiteral("时长"));

    lblExamname->setText(QLatin1Char('\n') + s.UnitName + QLatin1Char('\n') + s.CourseName);
    // Twenty spaces separate the fixed title from the sitting name.
    setWindowTitle(windowTitle() + QString(20, QLatin1Char(' ')) + s.SittingName);

    txtserIP->setText(s.ServerIP);
    txtlong->setText(s.ExamMinutes);
    // Text not in exactly this format gives an invalid date-time.
    DTPdate->setDateTime(QDateTime::fromString(textField(rs, QStringLiteral("考试日期")).trimmed(),
                                               QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    rs.close();

    rs.open(QStringLiteral("Select Distinct 教学班号 From StuInfo "));
    txtfolderup->clear();
    if (rs.recordCount() > 0) {
        while (!rs.eof()) {
            // Each class number goes in front of the text so far, so the list reads in reverse
            // query order with a trailing comma; e.g. rows A then B give "B,A,".
            txtfolderup->setText(rs.value(QStringLiteral("教学班号")).toString() +
                                 QLatin1Char(',') + txtfolderup->text());
            rs.moveNext();
        }
    }
    rs.close();

    rs.open(QStringLiteral("Select * From QuestionStyle"));
    // All counts and check boxes are reset first, so a type absent from QuestionStyle stays at
    // zero and unchecked.
    s.NumDXT = s.NumDUOXT = s.NumTKT = s.NumPDT = 0;
    s.NumJianDa = s.NumOFFICE = s.NumChengXuSJ = s.NumSheJiCZ = 0;
    for (QCheckBox* box : {Check1, Check2, Check3, Check4, Check5})
        box->setChecked(false);
    // Ties an objective type's table name to its count box, its check box and its session count
    // member.
    struct Objective {
        QString name;
        QLineEdit* count;
        QCheckBox* check;
        qint16 ExamSession::*num;
    };
    const Objective objective[] = {
        {tables::DXT, txtnumdx, Check1, &ExamSession::NumDXT},
        {tables::DUOXT, txtnumduox, Check2, &ExamSession::NumDUOXT},
        {tables::TKT, txtnumtk, Check4, &ExamSession::NumTKT},
        {tables::PDT, txtnumpd, Check5, &ExamSession::NumPDT},
    };
    // The practical types share the one count box txtnumopt and have no check box of their own.
    const std::pair<QString, qint16 ExamSession::*> practical[] = {
        {tables::JianDa, &ExamSession::NumJianDa},
        {tables::OFFICE, &ExamSession::NumOFFICE},
        {tables::ChengXuSJ, &ExamSession::NumChengXuSJ},
        {tables::SheJiCZ, &ExamSession::NumSheJiCZ},
    };
    rs.moveFirst();
    while (!rs.eof()) {
        const QString name = rs.value(QStringLiteral("题型名称")).toString();
        const QVariant count = rs.value(QStringLiteral("数量"));
        const bool enabled = rs.value(QStringLiteral("可用")).toBool();
        // The count is narrowed to 16 bits for the session, while the boxes show the value as
        // stored.
        const qint16 n = qint16(count.toInt());
        for (const Objective& o : objective) {
            if (o.name != name)
                continue;
            o.count->setText(count.toString());
            // A disabled type keeps its count in the box but contributes zero to the session.
            s.*(o.num) = enabled ? n : qint16(0);
            o.check->setChecked(enabled);
        }
        for (const auto& [typeName, num] : practical) {
            if (typeName != name)
                continue;
            // Adds this row's count to the number already shown, so the box ends with the sum of
            // all practical rows, enabled or not; e.g. 3 and 2 give 5.
            txtnumopt->setText(
                QString::number(qint64(leadingNumber(txtnumopt->text())) + count.toLongLong()));
            s.*num = enabled ? n : qint16(0);
        }
        rs.moveNext();
    }
    // Check3 reflects only enabled practical types, because disabled ones count as zero in the
    // session.
    const qint16 practicalSum = qint16(s.NumJianDa + s.NumOFFICE + s.NumChengXuSJ + s.NumSheJiCZ);
    Check3->setChecked(practicalSum != 0);
    rs.close();
}

// Shows a start-up error. Known file and disk errors get a fixed headline above the cause, and two
// numbers share the write-protect text. Other errors show the cause alone, and DeviceUnavailable
// shows nothing. A login recordset still open is then reverted and closed.
void frmlog::startupError(const RunTimeError& e) {
    // The cause names the file and what went wrong; the fixed texts alone do not.
    const QString cause = QString::number(e.number()) + QLatin1Char(' ') + e.description();
    QString fixed;
    switch (e.number()) {
    case RunTimeError::BadFileName:
        fixed = QStringLiteral("错误的文件号!");
        break;
    case RunTimeError::DeviceIo:
        fixed = QStringLiteral("磁盘坏，无法读磁盘!");
        break;
    case RunTimeError::PermissionDenied:
    case RunTimeError::DbDiskError:
        fixed = QStringLiteral("磁盘写保护!");
        break;
    case RunTimeError::DiskNotReady:
        fixed = QStringLiteral("驱动器未准备好!");
        break;
    default:
        break;
    }
    Dialogs& dialogs = ExamSession::instance().dialogs();
    if (e.number() == RunTimeError::DeviceUnavailable)
        ; // reported by nobody
    else if (!fixed.isEmpty())
        dialogs.hint(fixed + QLatin1Char('\n') + cause);
    else
        dialogs.message(cause);
    if (rsLogin_ && rsLogin_->isOpen()) {
        rsLogin_->cancelUpdate(); // a failed write is not retried
        rsLogin_->close();
    }
}

// Puts the workstation's MAC and host name into the session even after a start-up error, then
// covers the login area with the read-only notice and raises its dismiss button above it.
void frmlog::Form_Load() {
    ExamSession& s = ExamSession::instance();
    s.LocalMAC = s.identity().macAddress();
    s.LocalHostName = s.identity().hostName();
    place(txtWARN, 0, 0, WidthTwips, 4350);
    txtWARN->setPlainText(noticeText());
    txtWARN->raise();
    Command1->raise();
}

// Dismissing the notice uncovers the login area and puts the cursor in the student number.
void frmlog::Command1_Click() {
    txtWARN->hide();
    Command1->hide();
    txtID->setFocus();
}

void frmlog::cmdexit_Click() {
    close();
}

// The close goes ahead only when Form_Unload agrees.
void frmlog::closeEvent(QCloseEvent* event) {
    if (Form_Unload())
        event->accept();
    else
        event->ignore();
}

// The recordset is released before the busy check, so even a refused close leaves it closed and
// reset; rsLogin() makes a new one on its next use.
bool frmlog::Form_Unload() {
    if (rsLogin_) {
        if (rsLogin_->isOpen())
            rsLogin_->close();
        rsLogin_.reset();
    }
    if (Inet1->stillExecuting()) {
        ExamSession::instance().dialogs().message(
            QStringLiteral("正在与服务器通讯，请稍候再执行本功能。"));
        return false;
    }
    return true;
}

void frmlog::buildLoginArea() {
    lblExamname = named(new QLabel(this), "lblExamname");
    lblExamname->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The exam name uses the label's own font, three points larger and bold.
    QFont big = lblExamname->font();
    big.setPointSize(big.pointSize() + 3);
    big.setBold(true);
    lblExamname->setFont(big);
    place(lblExamname, 120, 0, WidthTwips - 240, 1150);

    Image1 = named(new QLabel(this), "Image1");
    // The icon's pixmap is sized in pixels to match its 600-twip square.
    Image1->setPixmap(applicationIcon().pixmap(twips(600), twips(600)));
    place(Image1, 240, 1300, 600, 600);

    const char* captions[3] = {"学号", "姓名", "单位"};
    // The captions stand 500 twips apart, at 1300, 1800 and 2300, level with their edit boxes;
    // Label18 continues the column at 2800.
    for (int i = 0; i < 3; ++i) {
        Label1[i] = new QLabel(QString::fromUtf8(captions[i]), this);
        Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        place(Label1[i], 1200, 1300 + i * 500, 1000, 360);
    }
    Label18 = named(new QLabel(QStringLiteral("教学班号"), this), "Label18");
    place(Label18, 1200, 2800, 1000, 360);

    txtID = named(new QLineEdit(this), "txtID");
    // Keys are filtered one by one by txtID_KeyPress; pasted or composed text here.
    filterNumberBox(txtID);
    place(txtID, 2300, 1300, 2400, 360);
    cmdIDok = named(new QPushButton(QStringLiteral("确认"), this), "cmdIDok");
    place(cmdIDok, 4900, 1280, 1100, 400);
    txtNAME = named(new QLineEdit(this), "txtNAME");
    txtNAME->setToolTip(QStringLiteral("姓名10位以内"));
    place(txtNAME, 2300, 1800, 2400, 360);
    txtDANWEI = named(new QLineEdit(this), "txtDANWEI");
    txtDANWEI->setToolTip(QStringLiteral("限20位以内"));
    place(txtDANWEI, 2300, 2300, 3700, 360);
    txtBANHAO = named(new QLineEdit(this), "txtBANHAO");
    txtBANHAO->setToolTip(QStringLiteral("姓名10位以内"));
    place(txtBANHAO, 2300, 2800, 2400, 360);

    cmdlog = named(new QPushButton(QStringLiteral("登录"), this), "cmdlog");
    cmdlog->setEnabled(false);
    place(cmdlog, 2300, 3400, 1300, 450);
    cmdexit = named(new QPushButton(QStringLiteral("退出"), this), "cmdexit");
    place(cmdexit, 4000, 3400, 1300, 450);
    LinkState = named(new QLabel(this), "LinkState");
    LinkState->setWordWrap(true);
    // The link-state label starts hidden; the transfer-progress watcher is given this label.
    LinkState->setVisible(false);
    place(LinkState, 120, 3900, WidthTwips - 240, 800);

    txtWARN = named(new QPlainTextEdit(this), "txtWARN");
    txtWARN->setReadOnly(true);
    Command1 = named(new QPushButton(QStringLiteral("阅读完毕"), this), "Command1");
    // Centred: half of its 1400-twip width left of the middle, 3600 - 700 = 2900.
    place(Command1, WidthTwips / 2 - 700, 4350, 1400, 380);

    // Enter clicks the focused button, so the number can be looked up and the
    // student logged in from the keyboard alone.
    for (QPushButton* b : {cmdIDok, cmdlog, cmdexit, Command1})
        b->setAutoDefault(true);

    connect(Command1, &QPushButton::clicked, this, &frmlog::Command1_Click);
    connect(cmdexit, &QPushButton::clicked, this, &frmlog::cmdexit_Click);
    connect(txtID, &QLineEdit::textChanged, this, &frmlog::txtID_Change);
    connect(cmdIDok, &QPushButton::clicked, this, &frmlog::cmdIDok_Click);
    connect(cmdlog, &QPushButton::clicked, this, &frmlog::cmdlog_Click);
    // With this filter installed, this window's eventFilter sees txtID's events before the box
    // does.
    txtID->installEventFilter(this);
}

void frmlog::buildPanel() {
    // The panel starts 60 twips below the login area, 4750 + 60 = 4810, so it lies outside the
    // window until the height is raised.
    constexpr int top = LoginHeightTwips + 60;
    auto frame = [this](const char* name, const QString& caption, int l, int t, int w, int h) {
        auto* f = named(new QGroupBox(caption, this), name);
        place(f, l, t, w, h);
        return f;
    };
    auto label = [](QWidget* parent, const char* name, const QString& text, int l, int t, int w) {
        auto* lab = named(new QLabel(text, parent), name);
        place(lab, l, t, w, 330);
        return lab;
    };
    auto edit = [](QWidget* parent, const char* name, int l, int t, int w) {
        auto* e = named(new QLineEdit(parent), name);
        place(e, l, t, w, 330);
        return e;
    };
    auto button = [](QWidget* parent, const char* name, const QString& text, int l, int t, int w) {
        auto* b = named(new QPushButton(text, parent), name);
        place(b, l, t, w, 380);
        return b;
    };

    Frame5 = frame("Frame5", QStringLiteral("服务器IP设置与名单导入"), 60, top, 3500, 1300);
    LabelIP = label(Frame5, "LabelIP", QStringLiteral("服务器IP*"), 120, 330, 1000);
    txtserIP = edit(Frame5, "txtserIP", 1150, 330, 2200);
    cmdset = button(Frame5, "cmdset", QStringLiteral("更 改"), 120, 800, 1500);
    cmdStuinfoIn = button(Frame5, "cmdStuinfoIn", QStringLiteral("导入学生名单"), 1750, 800, 1600);

    Frame3 = frame("Frame3", QStringLiteral("监考密码修改"), 3640, top, 3500, 1300);
    Label19 = label(Frame3, "Label19", QStringLiteral("新密码"), 120, 300, 900);
    txtPASSNEW = edit(Frame3, "txtPASSNEW", 1050, 300, 1500);
    txtPASSNEW->setEchoMode(QLineEdit::Password);
    Label20 = label(Frame3, "Label20", QStringLiteral("密码确认"), 120, 750, 900);
    txtPASSNEW2 = edit(Frame3, "txtPASSNEW2", 1050, 750, 1500);
    txtPASSNEW2->setEchoMode(QLineEdit::Password);
    cmdpassok = button(Frame3, "cmdpassok", QStringLiteral("OK"), 2650, 520, 750);

    Frame1 = frame("Frame1", QStringLiteral("题型数量"), 60, top + 1400, 3500, 2300);
    struct Row {
        QLabel** label;
        const char* labelName;
        const char* caption;
        QLineEdit** edit;
        const char* editName;
        QCheckBox** check;
        const char* checkName;
    };
    const Row rows[] = {
        {&Label8, "Label8", "单选题数", &txtnumdx, "txtnumdx", &Check1, "Check1"},
        {&Label17, "Label17", "任选题数", &txtnumduox, "txtnumduox", &Check2, "Check2"},
        {&Label9, "Label9", "填充题数", &txtnumtk, "txtnumtk", &Check4, "Check4"},
        {&Label10, "Label10", "判断题数", &txtnumpd, "txtnumpd", &Check5, "Check5"},
        {&Label11, "Label11", "主观题", &txtnumopt, "txtnumopt", &Check3, "Check3"},
    };
    int y = 300;
    // Rows start at 300 and step 380 twips, so the fifth row sits at 300 + 4 * 380 = 1820; every
    // count box is read-only.
    for (const Row& r : rows) {
        *r.label = label(Frame1, r.labelName, QString::fromUtf8(r.caption), 120, y, 1100);
        *r.edit = edit(Frame1, r.editName, 1250, y, 900);
        (*r.edit)->setReadOnly(true);
        *r.check = named(new QCheckBox(Frame1), r.checkName);
        place(*r.check, 2250, y, 400, 330);
        y += 380;
    }
    CmdExamInfo = button(Frame1, "CmdExamInfo", QStringLiteral("修改"), 2650, 1800, 750);

    Frame2 = frame("Frame2", QStringLiteral("试卷信息"), 3640, top + 1400, 3500, 1500);
    Label5 = label(Frame2, "Label5", QStringLiteral("考试日期"), 120, 300, 1000);
    DTPdate = named(new QDateTimeEdit(Frame2), "DTPdate");
    DTPdate->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    DTPdate->setReadOnly(true);
    place(DTPdate, 1150, 300, 2250, 330);
    Label6 = label(Frame2, "Label6", QStringLiteral("时长"), 120, 700, 1000);
    txtlong = edit(Frame2, "txtlong", 1150, 700, 900);
    txtlong->setReadOnly(true);
    Label16 = label(Frame2, "Label16", QStringLiteral("（分钟）"), 2100, 700, 1000);
    Label13 = label(Frame2, "Label13", QStringLiteral("上传目录（班号）"), 120, 1100, 1500);
    txtfolderup = edit(Frame2, "txtfolderup", 1650, 1100, 1750);
    txtfolderup->setReadOnly(true);

    // Frame7 is created under the window, then moved into Frame4 and placed again in Frame4's
    // coordinates.
    Frame4 = frame("Frame4", QString(), 3640, top + 2950, 3500, 1250);
    Frame7 = frame("Frame7", QStringLiteral("修改标志"), 60, 60, 1900, 1100);
    Frame7->setParent(Frame4);
    place(Frame7, 60, 60, 1900, 1100);
    txtend = edit(Frame7, "txtend", 120, 330, 500);
    Label2 = label(Frame7, "Label2", QStringLiteral("(T or F)"), 680, 330, 1100);
    Command3 = button(Frame7, "Command3", QStringLiteral("确定"), 120, 700, 900);
    cmdcls = button(Frame4, "cmdcls", QStringLiteral("清除考生登录信息"), 2000, 150, 1450);
    cmdUSBshow = button(Frame4, "cmdUSBshow", QStringLiteral("解禁U盘"), 2000, 650, 1450);

    cmdquxiao = button(this, "cmdquxiao", QStringLiteral("退出管理"), 60, top + 3800, 1500);
    // The panel controls are wired only after every one of them exists.
    connectPanel();
}

} // namespace lumora
