// The invigilators' view: renders each snapshot the server pushes. Every text
// from the server goes into the page as text, never as markup.
"use strict";

const STATES = { waiting: "未登录", absent: "缺考", in: "已登录", paper: "已收到试卷", done: "已交卷" };
const KINDS = { login: "登录", twonum: "第二个学号", usb: "移动存储设备" };
let offset = 0; // server clock minus this browser's
let current = null;

function two(n) { return String(n).padStart(2, "0"); }

function clock(ms) {
  if (!ms) return "";
  const t = new Date(ms);
  return two(t.getHours()) + ":" + two(t.getMinutes()) + ":" + two(t.getSeconds());
}

function size(bytes) {
  if (!bytes) return "";
  if (bytes < 1024 * 1024) return (bytes / 1024).toFixed(1) + " KB";
  return (bytes / 1024 / 1024).toFixed(1) + " MB";
}

function age(ms) {
  if (!ms) return "";
  const s = Math.max(0, Math.floor((Date.now() + offset - ms) / 1000));
  return Math.floor(s / 60) + ":" + two(s % 60);
}

function cell(tr, text, cls) {
  const td = document.createElement("td");
  td.textContent = text == null ? "" : String(text);
  if (cls) td.className = cls;
  tr.appendChild(td);
  return td;
}

function renderRows(rows) {
  const body = document.getElementById("rows");
  const out = document.createDocumentFragment();
  for (const r of rows) {
    const tr = document.createElement("tr");
    tr.dataset.no = r.no;
    const classes = [r.state];
    if (r.alarms.length) classes.push("alarm");
    if (!r.onRoster) classes.push("stranger");
    tr.className = classes.join(" ");
    cell(tr, r.no);
    cell(tr, r.onRoster ? r.name : "（不在名单中）");
    cell(tr, r.teachClass);
    cell(tr, r.room);
    cell(tr, STATES[r.state] || r.state, "state-" + r.state);
    cell(tr, r.host);
    cell(tr, r.address);
    cell(tr, clock(r.login));
    cell(tr, clock(r.paper));
    cell(tr, size(r.size));
    cell(tr, age(r.paper), "age").dataset.paper = r.paper;
    cell(tr, r.alarms.join("；"), "alarms");
    out.appendChild(tr);
  }
  body.replaceChildren(out);
}

function renderNotices(notices) {
  const list = document.getElementById("notices");
  const out = document.createDocumentFragment();
  for (const n of notices) {
    const li = document.createElement("li");
    li.className = n.unreadable ? n.kind + " unreadable" : n.kind;
    li.textContent = [clock(n.arrived), KINDS[n.kind] || n.kind, n.room, n.classFolder, n.host, n.no,
                      n.name, n.headline].filter(Boolean).join("  ");
    out.appendChild(li);
  }
  list.replaceChildren(out);
}

function render(data) {
  offset = data.now - Date.now();
  current = data;
  document.getElementById("course").textContent = data.course || "考场监控";
  const c = data.counts;
  document.getElementById("summary").textContent =
      "名单 " + c.roster + " 人，已登录 " + c.in + "，已收到试卷 " + c.paper +
      "，已交卷 " + c.done + "，缺考 " + c.absent + "，需处理 " + c.alarms +
      (c.unreadable ? "，无法读取的通知 " + c.unreadable : "");
  renderRows(data.rows);
  renderNotices(data.notices);
  document.body.dataset.version = String((Number(document.body.dataset.version) || 0) + 1);
}

function tick() {
  for (const td of document.querySelectorAll("td.age"))
    td.textContent = age(Number(td.dataset.paper));
}

function connect() {
  const link = document.getElementById("link");
  const source = new EventSource("/events");
  source.onopen = () => { link.textContent = "已连接"; link.className = "online"; };
  source.onerror = () => { link.textContent = "未连接，正在重试"; link.className = "offline"; };
  source.onmessage = e => render(JSON.parse(e.data));
}

connect();
setInterval(tick, 1000);
