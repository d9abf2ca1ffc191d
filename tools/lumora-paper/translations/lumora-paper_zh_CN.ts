<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>lumora::paper::Texts</name>
    <message>
        <source>must be text</source>
        <translation>必须是文本</translation>
    </message>
    <message>
        <source>not valid base64</source>
        <translation>不是有效的 base64</translation>
    </message>
    <message>
        <source>must be pairs of hex digits</source>
        <translation>必须是成对的十六进制数字</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not UTF-8 text; save it as UTF-8</source>
        <translation>“%1”不是 UTF-8 文本；请以 UTF-8 编码保存</translation>
    </message>
    <message>
        <source>must be a whole number</source>
        <translation>必须是整数</translation>
    </message>
    <message>
        <source>must be true or false</source>
        <translation>必须是 true 或 false</translation>
    </message>
    <message>
        <source>must be a date and time like 2025-01-06 09:00:00</source>
        <translation>必须是日期时间，例如 2025-01-06 09:00:00</translation>
    </message>
    <message>
        <source>must be an HTML file name, {&quot;html&quot;: ...}, {&quot;file&quot;: ...}, {&quot;base64&quot;: ...} or {&quot;hex&quot;: ...}</source>
        <translation>必须是 HTML 文件名、{&quot;html&quot;: ...}、{&quot;file&quot;: ...}、{&quot;base64&quot;: ...} 或 {&quot;hex&quot;: ...}</translation>
    </message>
    <message>
        <source>must be {&quot;file&quot;: ...}, {&quot;base64&quot;: ...} or {&quot;hex&quot;: ...}</source>
        <translation>必须是 {&quot;file&quot;: ...}、{&quot;base64&quot;: ...} 或 {&quot;hex&quot;: ...}</translation>
    </message>
    <message>
        <source>unsupported column</source>
        <translation>不支持的列</translation>
    </message>
    <message>
        <source>must be an object of column values</source>
        <translation>必须是由列值组成的对象</translation>
    </message>
    <message>
        <source>not a column of %1</source>
        <translation>不是 %1 的列</translation>
    </message>
    <message>
        <source>the column is left out (omit)</source>
        <translation>该列已被省略（omit）</translation>
    </message>
    <message>
        <source>missing</source>
        <translation>缺少此项</translation>
    </message>
    <message>
        <source>&apos;%1&apos; must be digits only: the login box takes nothing else</source>
        <translation>“%1”只能由数字组成：登录框只接受数字</translation>
    </message>
    <message>
        <source>must not be blank: it names the class&apos;s folder on the exam server</source>
        <translation>不能为空：它是考试服务器上该班级文件夹的名称</translation>
    </message>
    <message>
        <source>the name encoding &apos;%1&apos; (server/name_encoding) is not known</source>
        <translation>未知的名称编码“%1”（server/name_encoding）</translation>
    </message>
    <message>
        <source>&apos;%1&apos; cannot be written in %2, the encoding the client sends names in (server/name_encoding)</source>
        <translation>“%1”无法用 %2 编码表示，而客户端以该编码发送名称（server/name_encoding）</translation>
    </message>
    <message>
        <source>must be whole minutes from 1 to 1440</source>
        <translation>必须是 1 到 1440 之间的整分钟数</translation>
    </message>
    <message>
        <source>must be seconds from 0 to %1 (时长 x 60)</source>
        <translation>必须是 0 到 %1 秒（时长 x 60）</translation>
    </message>
    <message>
        <source>%1 KB of text; at most %2 KB</source>
        <translation>文字 %1 KB，最多 %2 KB</translation>
    </message>
    <message>
        <source>%1 KB with its pictures; at most %2 KB</source>
        <translation>连同图片 %1 KB，最多 %2 KB</translation>
    </message>
    <message>
        <source>%1 is outside %2 to %3</source>
        <translation>%1 不在 %2 至 %3 之间</translation>
    </message>
    <message>
        <source>&apos;%1&apos; must be a plain file name, without a folder</source>
        <translation>“%1”必须是单纯的文件名，不能带文件夹</translation>
    </message>
    <message>
        <source>needs 题干 or 题图</source>
        <translation>需要题干或题图</translation>
    </message>
    <message>
        <source>must be one of %1</source>
        <translation>必须是 %1 之一</translation>
    </message>
    <message>
        <source>needs D: the option count follows D</source>
        <translation>需要先有 D：选项数按 D 计算</translation>
    </message>
    <message>
        <source>must be letters of %1 in order, e.g. AC</source>
        <translation>必须是按顺序排列的 %1 中的字母，例如 AC</translation>
    </message>
    <message>
        <source>must be 0 to 5</source>
        <translation>必须是 0 到 5</translation>
    </message>
    <message>
        <source>must be a list</source>
        <translation>必须是列表</translation>
    </message>
    <message>
        <source>must be a number above 0</source>
        <translation>必须是大于 0 的数</translation>
    </message>
    <message>
        <source>must be true or false (正确 or 错误)</source>
        <translation>必须是 true 或 false（正确或错误）</translation>
    </message>
    <message>
        <source>must be a list of %1 entries, one per blank</source>
        <translation>必须是 %1 项的列表，每空一项</translation>
    </message>
    <message>
        <source>must be a non-empty text or a list of them</source>
        <translation>必须是非空文本或非空文本的列表</translation>
    </message>
    <message>
        <source>must name at least one accepted answer</source>
        <translation>至少要给出一个可接受的答案</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is %2 bytes long; at most %3, it names a folder</source>
        <translation>“%1”长 %2 字节；它用作文件夹名，最多 %3 字节</translation>
    </message>
    <message>
        <source>contains a control character; it names a folder</source>
        <translation>含有控制字符；它用作文件夹名</translation>
    </message>
    <message>
        <source>&apos;%1&apos; contains a blank; it names a folder</source>
        <translation>“%1”含有空白字符；它用作文件夹名</translation>
    </message>
    <message>
        <source>&apos;%1&apos; contains / or \; it names a folder</source>
        <translation>“%1”含有 / 或 \；它用作文件夹名</translation>
    </message>
    <message>
        <source>&apos;%1&apos; cannot name a folder (. or ..)</source>
        <translation>“%1”不能用作文件夹名（. 或 ..）</translation>
    </message>
    <message>
        <source>%1 is already StuInfo[%2]</source>
        <translation>%1 已是 StuInfo[%2]</translation>
    </message>
    <message>
        <source>must be a list of rows or an object of changes by type name</source>
        <translation>必须是行的列表，或按题型名称给出修改的对象</translation>
    </message>
    <message>
        <source>not a question type (use a list of rows for other names)</source>
        <translation>不是题型（其他名称请用行的列表）</translation>
    </message>
    <message>
        <source>given by the key</source>
        <translation>已由键名给出</translation>
    </message>
    <message>
        <source>must be a path inside the paper folder</source>
        <translation>必须是试卷文件夹内的路径</translation>
    </message>
    <message>
        <source>is the exam database&apos;s own name</source>
        <translation>是考试数据库自身的文件名</translation>
    </message>
    <message>
        <source>must be [width, height] in pixels</source>
        <translation>必须是以像素为单位的 [宽, 高]</translation>
    </message>
    <message>
        <source>must be a colour such as #4a7ab5</source>
        <translation>必须是颜色，例如 #4a7ab5</translation>
    </message>
    <message>
        <source>cannot write a picture of type &apos;%1&apos;</source>
        <translation>无法写出“%1”类型的图片</translation>
    </message>
    <message>
        <source>.from: &apos;%1&apos; not found</source>
        <translation>.from：找不到“%1”</translation>
    </message>
    <message>
        <source>must be text, {&quot;from&quot;: ...}, {&quot;image&quot;: [w, h]}, {&quot;folder&quot;: true}, {&quot;base64&quot;: ...} or {&quot;hex&quot;: ...}</source>
        <translation>必须是文本、{&quot;from&quot;: ...}、{&quot;image&quot;: [w, h]}、{&quot;folder&quot;: true}、{&quot;base64&quot;: ...} 或 {&quot;hex&quot;: ...}</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a table, a Table.Column or a batch file</source>
        <translation>“%1”不是表、表.列或批处理文件</translation>
    </message>
    <message>
        <source>%1 has no column %2</source>
        <translation>%1 没有列 %2</translation>
    </message>
    <message>
        <source>must be an object</source>
        <translation>必须是对象</translation>
    </message>
    <message>
        <source>must be &quot;null&quot;, &quot;zero&quot; or &quot;numbered&quot;</source>
        <translation>必须是 &quot;null&quot;、&quot;zero&quot; 或 &quot;numbered&quot;</translation>
    </message>
    <message>
        <source>must be &quot;included&quot; or &quot;withheld&quot;</source>
        <translation>必须是 &quot;included&quot; 或 &quot;withheld&quot;</translation>
    </message>
    <message>
        <source>must be an object of points by question type</source>
        <translation>必须是按题型给出分值的对象</translation>
    </message>
    <message>
        <source>not an objective question type</source>
        <translation>不是客观题题型</translation>
    </message>
    <message>
        <source>unknown option</source>
        <translation>未知选项</translation>
    </message>
    <message>
        <source>line %1, column %2: %3</source>
        <translation>第 %1 行，第 %2 列：%3</translation>
    </message>
    <message>
        <source>the description must be a JSON object</source>
        <translation>试卷描述必须是 JSON 对象</translation>
    </message>
    <message>
        <source>unknown key &apos;%1&apos; (expected a table name, &quot;files&quot;, &quot;omit&quot; or &quot;options&quot;)</source>
        <translation>未知的键“%1”（应为表名、&quot;files&quot;、&quot;omit&quot; 或 &quot;options&quot;）</translation>
    </message>
    <message>
        <source>the table is left out (omit) but has rows</source>
        <translation>该表已被省略（omit），却给出了行</translation>
    </message>
    <message>
        <source>the paper has no questions</source>
        <translation>试卷中没有试题</translation>
    </message>
    <message>
        <source>StuInfo: no students; no one can log in until a roster is added</source>
        <translation>StuInfo：没有考生；添加名单之前无人能登录</translation>
    </message>
    <message>
        <source>must be an object of paths</source>
        <translation>必须是由路径组成的对象</translation>
    </message>
    <message>
        <source>cannot write &apos;%1&apos; (%2)</source>
        <translation>无法写入“%1”（%2）</translation>
    </message>
    <message>
        <source>cannot create the folder</source>
        <translation>无法创建文件夹</translation>
    </message>
    <message>
        <source>a symbolic link</source>
        <translation>是符号链接</translation>
    </message>
    <message>
        <source>: folder &apos;%1&apos; is not in the paper</source>
        <translation>：试卷中没有文件夹“%1”</translation>
    </message>
    <message>
        <source>: file &apos;%1&apos; is not in the paper</source>
        <translation>：试卷中没有文件“%1”</translation>
    </message>
    <message>
        <source>: &apos;%1&apos; is not a picture</source>
        <translation>：“%1”不是图片</translation>
    </message>
    <message>
        <source>&apos;%1&apos; already exists; a paper is built only into a folder without one</source>
        <translation>“%1”已存在；试卷只能生成到还没有它的文件夹中</translation>
    </message>
    <message>
        <source>cannot write the exam database (error %1: %2)</source>
        <translation>无法写入考试数据库（错误 %1：%2）</translation>
    </message>
    <message>
        <source>cannot move the finished paper into place</source>
        <translation>无法把生成好的试卷移到目标位置</translation>
    </message>
    <message>
        <source>cannot read &apos;%1&apos; (%2)</source>
        <translation>无法读取“%1”（%2）</translation>
    </message>
    <message>
        <source>: picture &apos;%1&apos; is not a local file</source>
        <translation>：图片“%1”不是本地文件</translation>
    </message>
    <message>
        <source>: picture &apos;%1&apos; not found</source>
        <translation>：找不到图片“%1”</translation>
    </message>
    <message>
        <source>: picture &apos;%1&apos; cannot be read (%2)</source>
        <translation>：无法读取图片“%1”（%2）</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>larger than %1 MB</source>
        <translation>大于 %1 MB</translation>
    </message>
    <message>
        <source>usage: lumora-paper build PAPER.json OUTDIR

Builds an exam folder: OUTDIR/dbf/ExamStuDB.db (encrypted with the
setting database/key), OUTDIR/dbf/data/ and the batch files.
OUTDIR must not hold a dbf/ folder yet. The description format is in
tools/lumora-paper/README.md.
</source>
        <translation>用法：lumora-paper build PAPER.json OUTDIR

生成考试文件夹：OUTDIR/dbf/ExamStuDB.db（用设置 database/key 加密）、
OUTDIR/dbf/data/ 和批处理文件。
OUTDIR 中不能已有 dbf/ 文件夹。试卷描述的格式见
tools/lumora-paper/README.md。
</translation>
    </message>
    <message>
        <source>lumora-paper: warning: %1
</source>
        <translation>lumora-paper：警告：%1
</translation>
    </message>
    <message>
        <source>lumora-paper: built %1 (%2 questions, %3 students)
</source>
        <translation>lumora-paper：已生成 %1（%2 道题，%3 名学生）
</translation>
    </message>
</context>
</TS>
