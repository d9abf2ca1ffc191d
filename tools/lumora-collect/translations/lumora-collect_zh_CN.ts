<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>lumora::collect::Texts</name>
    <message>
        <source>the database fails its integrity check (%1)</source>
        <translation>数据库未通过完整性检查（%1）</translation>
    </message>
    <message>
        <source>the database does not open with the key (wrong key or not a database)</source>
        <translation>数据库无法用密钥打开（密钥错误或不是数据库）</translation>
    </message>
    <message>
        <source>the database cannot be read: %1 %2</source>
        <translation>无法读取数据库：%1 %2</translation>
    </message>
    <message>
        <source>%1: cannot read the server&apos;s log (%2)</source>
        <translation>%1：无法读取服务器日志（%2）</translation>
    </message>
    <message>
        <source>%1: no line of a vsftpd log (vsftpd_log_file, xferlog_std_format=NO)</source>
        <translation>%1：没有 vsftpd 日志行（vsftpd_log_file，xferlog_std_format=NO）</translation>
    </message>
    <message>
        <source>no login notice names the workstation&apos;s address</source>
        <translation>没有登录通知给出该机器的地址</translation>
    </message>
    <message>
        <source>%1: cannot read the paper description (%2)</source>
        <translation>%1：无法读取试卷描述（%2）</translation>
    </message>
    <message>
        <source>%1: no such server folder</source>
        <translation>%1：服务器文件夹不存在</translation>
    </message>
    <message>
        <source>%1: cannot read the notice (%2)</source>
        <translation>%1：无法读取通知（%2）</translation>
    </message>
    <message>
        <source>%1: cannot write the output folder (%2)</source>
        <translation>%1：无法写入输出文件夹（%2）</translation>
    </message>
    <message>
        <source>%1 archives: %2</source>
        <translation>%1 份试卷包：%2</translation>
    </message>
    <message>
        <source>the paper was logged in as %1</source>
        <translation>试卷以 %1 登录</translation>
    </message>
    <message>
        <source>not submitted (last automatic upload)</source>
        <translation>未交卷（最后一次自动上传）</translation>
    </message>
    <message>
        <source>%1: cannot be marked: %2</source>
        <translation>%1：无法评分：%2</translation>
    </message>
    <message>
        <source>%1: cannot write (%2)</source>
        <translation>%1：无法写入（%2）</translation>
    </message>
    <message>
        <source>a folder, not a file</source>
        <translation>是文件夹，不是文件</translation>
    </message>
    <message>
        <source>a symbolic link, not a file</source>
        <translation>是符号链接，不是文件</translation>
    </message>
    <message>
        <source>a FIFO, not a file</source>
        <translation>是管道（FIFO），不是文件</translation>
    </message>
    <message>
        <source>a socket, not a file</source>
        <translation>是套接字，不是文件</translation>
    </message>
    <message>
        <source>a device, not a file</source>
        <translation>是设备，不是文件</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>%1: cannot read the server folder (%2)</source>
        <translation>%1：无法读取服务器文件夹（%2）</translation>
    </message>
    <message>
        <source>%1: cannot read the class folder (%2)</source>
        <translation>%1：无法读取教学班文件夹（%2）</translation>
    </message>
    <message>
        <source>%1: holds folders but no papers; for several rooms give each server folder with --server</source>
        <translation>%1：只有文件夹，没有试卷；多个考场请用 --server 逐个给出服务器文件夹</translation>
    </message>
    <message>
        <source>%1: table missing</source>
        <translation>%1：缺少该表</translation>
    </message>
    <message>
        <source>%1 question %2</source>
        <translation>%1 第 %2 题</translation>
    </message>
    <message>
        <source>(no number)</source>
        <translation>（无题号）</translation>
    </message>
    <message>
        <source>%1 is not in the description</source>
        <translation>%1 不在试卷描述中</translation>
    </message>
    <message>
        <source>%1[%2]: the description gives no key</source>
        <translation>%1[%2]：试卷描述未给出答案</translation>
    </message>
    <message>
        <source>%1[%2]: not in the student&apos;s paper</source>
        <translation>%1[%2]：不在学生的试卷中</translation>
    </message>
    <message>
        <source>cannot write %1</source>
        <translation>无法写入 %1</translation>
    </message>
    <message>
        <source>cannot copy %1 to %2</source>
        <translation>无法将 %1 复制到 %2</translation>
    </message>
    <message>
        <source>%1: the screenshot is not a readable bitmap</source>
        <translation>%1：截图不是可读的位图</translation>
    </message>
    <message>
        <source>cannot be read (%1)</source>
        <translation>无法读取（%1）</translation>
    </message>
    <message>
        <source>not a zip archive (%1)</source>
        <translation>不是 zip 压缩包（%1）</translation>
    </message>
    <message>
        <source>the limit of %1 MB per entry</source>
        <translation>每个条目 %1 MB 的上限</translation>
    </message>
    <message>
        <source>the limit of %1 MB per paper</source>
        <translation>每份试卷 %1 MB 的上限</translation>
    </message>
    <message>
        <source>the compression ratio limit of %1 (%2 MB for this archive)</source>
        <translation>压缩比上限 %1（此压缩包 %2 MB）</translation>
    </message>
    <message>
        <source>entry &apos;%1&apos; points outside the paper</source>
        <translation>条目“%1”指向试卷之外</translation>
    </message>
    <message>
        <source>cannot write %1 (%2)</source>
        <translation>无法写入 %1（%2）</translation>
    </message>
    <message>
        <source>entry &apos;%1&apos;: %2</source>
        <translation>条目“%1”：%2</translation>
    </message>
    <message>
        <source>entry &apos;%1&apos; left out: over %2</source>
        <translation>条目“%1”未解压：超过%2</translation>
    </message>
    <message>
        <source>damaged archive</source>
        <translation>压缩包已损坏</translation>
    </message>
    <message>
        <source>the archive holds no %1</source>
        <translation>压缩包中没有 %1</translation>
    </message>
    <message>
        <source>login</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>second number on one paper</source>
        <translation>一份试卷登录了第二个学号</translation>
    </message>
    <message>
        <source>removable device</source>
        <translation>移动设备</translation>
    </message>
    <message>
        <source>Totals</source>
        <translation>总分分布</translation>
    </message>
    <message>
        <source>Success rate per question</source>
        <translation>各题得分率</translation>
    </message>
    <message>
        <source>question</source>
        <translation>题目</translation>
    </message>
    <message>
        <source>points</source>
        <translation>分值</translation>
    </message>
    <message>
        <source>full marks</source>
        <translation>满分率</translation>
    </message>
    <message>
        <source>average points</source>
        <translation>平均得分</translation>
    </message>
    <message>
        <source>status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>archive</source>
        <translation>试卷包</translation>
    </message>
    <message>
        <source>received</source>
        <translation>收到时间</translation>
    </message>
    <message>
        <source>size</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>receipt code</source>
        <translation>回执码</translation>
    </message>
    <message>
        <source>total</source>
        <translation>总分</translation>
    </message>
    <message>
        <source>notes</source>
        <translation>备注</translation>
    </message>
    <message>
        <source>room</source>
        <translation>考场</translation>
    </message>
    <message>
        <source>late</source>
        <translation>迟交</translation>
    </message>
    <message>
        <source>%1: received %2, last login %3 + %4 min</source>
        <translation>%1：收到于 %2，最后登录 %3 + %4 分钟</translation>
    </message>
    <message>
        <source>%1: %2 on %3 at %4 (IP %5, MAC %6)</source>
        <translation>%1：%2，机器 %3，时间 %4（IP %5，MAC %6）</translation>
    </message>
    <message>
        <source>Missing</source>
        <translation>缺考</translation>
    </message>
    <message>
        <source>Handed in late</source>
        <translation>迟交</translation>
    </message>
    <message>
        <source>Violations</source>
        <translation>违规</translation>
    </message>
    <message>
        <source>missing</source>
        <translation>缺考</translation>
    </message>
    <message>
        <source>handed in</source>
        <translation>已交</translation>
    </message>
    <message>
        <source>broken</source>
        <translation>损坏</translation>
    </message>
    <message>
        <source>not on the roster</source>
        <translation>不在名单中</translation>
    </message>
    <message>
        <source>Collected papers</source>
        <translation>试卷收集</translation>
    </message>
    <message>
        <source>: collected papers</source>
        <translation>：试卷收集</translation>
    </message>
    <message>
        <source>en</source>
        <comment>the report&apos;s language, as HTML&apos;s lang attribute</comment>
        <translation>zh-CN</translation>
    </message>
    <message>
        <source>%1 on the roster, %2 handed in, %3 missing, %4 broken, %5 late; %6 archives; objective points at most %7.</source>
        <translation>名单 %1 人，已交 %2，缺考 %3，损坏 %4，迟交 %5；试卷包 %6 份；客观题满分 %7。</translation>
    </message>
    <message>
        <source>Problems</source>
        <translation>问题</translation>
    </message>
    <message>
        <source>Warnings</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Numbers not on the roster</source>
        <translation>不在名单中的学号</translation>
    </message>
    <message>
        <source>%1 %2 — %3, %4 (%5, host %6)</source>
        <translation>%1 %2 — %3，%4（%5，机器 %6）</translation>
    </message>
    <message>
        <source>Server folder</source>
        <translation>服务器文件夹</translation>
    </message>
    <message>
        <source>Notices</source>
        <translation>通知</translation>
    </message>
    <message>
        <source>Violations in the server&apos;s log</source>
        <translation>服务器日志中的违规</translation>
    </message>
    <message>
        <source>Unfinished sends (.part)</source>
        <translation>未完成的上传（.part）</translation>
    </message>
    <message>
        <source>Other files</source>
        <translation>其他文件</translation>
    </message>
    <message>
        <source>Written %1.</source>
        <translation>生成于 %1。</translation>
    </message>
    <message>
        <source>%1 from %2: stored %3</source>
        <translation>%1 来自 %2：上传 %3</translation>
    </message>
    <message>
        <source>%1 from %2: renamed %3 to %4</source>
        <translation>%1 来自 %2：将 %3 改名为 %4</translation>
    </message>
    <message>
        <source>%1, not from the workstation&apos;s %2</source>
        <translation>%1，不是来自该学生机器的 %2</translation>
    </message>
    <message>
        <source>%1: no store or rename of it in the server&apos;s log</source>
        <translation>%1：服务器日志中没有它的上传或改名记录</translation>
    </message>
    <message>
        <source>warning: %1</source>
        <translation>警告：%1</translation>
    </message>
    <message>
        <source>too large for a notice</source>
        <translation>作为通知文件过大</translation>
    </message>
    <message>
        <source>violation: %1</source>
        <translation>违规：%1</translation>
    </message>
</context>
</TS>
