#!/usr/bin/env python3
"""Write a synthetic PowerDesigner 16 physical data model (XML form).

Usage:
    python3 bench/gen_pdm.py --tables N --columns-per-table C
                             [--packages P] [--diagrams D] [--seed S]
                             --out FILE

The model targets "ORACLE Version 11g" and has the shape PowerDesigner 16.5
writes: the XML declaration, the <?PowerDesigner ...?> instruction, the
o:RootObject / o:Model envelope with its option texts and DBMS shortcut,
physical diagrams with table and package symbols, packages with their own
diagrams and tables, tables with columns, a primary key and the usual
bookkeeping attributes (object GUIDs, creation and modification stamps and
users), Chinese names and comments on part of the objects, RTF descriptions
encoded in code page 936 on a few, default values and lists of values.

Tables hold C columns on average; pairs of tables trade columns so sizes vary
while the total stays exactly N * C. With P packages, about 1/(P+1) of the
tables sit at model level and the rest are spread over the packages. The
model and every package own at least one diagram (as PowerDesigner always
creates one), so D defaults to, and must be at least, P + 1; extra diagrams
go round-robin to the model and the packages, and each container's tables
are split over its diagrams. Object ids are numbered in order of first
appearance, as PowerDesigner does, so diagram symbols refer forward to tables
written later.

The same arguments always give the same bytes. The file is written as it is
generated, so memory stays flat whatever the size. At the end the expected
counts are printed on stderr as one line:
    expected: tables=N columns=M keys=K packages=P diagrams=D bytes=B
"""

import argparse
import os
import random
import sys

PD_VERSION = "16.5.0.3982"
TARGET_NAME = "ORACLE Version 11g"
TARGET_CODE = "ORA11GR1"
TARGET_ID = "BAE632F3-AC04-4059-9893-259ABA89351C"
TARGET_CLASS_ID = "4BA9F647-DAB1-11D1-9944-006097355D9B"
PDM_TYPE = "{CDE44E21-9669-11D1-9914-006097355D9B}"

USERS = ["Administrator", "zhang.wei", "li.na", "wang.fang", "dba", "liu.yang"]

# Table subjects: (code stem, Chinese name stem).
TABLE_SUBJECTS = [
    ("ORDER", "客户订单"), ("CUSTOMER", "客户信息"), ("PRODUCT", "产品目录"),
    ("INVOICE", "发票"), ("PAYMENT", "支付流水"), ("STOCK", "库存"),
    ("SUPPLIER", "供应商"), ("CONTRACT", "合同"), ("EMPLOYEE", "员工档案"),
    ("DEPT", "部门"), ("ACCOUNT", "账户"), ("LEDGER", "总账"),
    ("SHIPMENT", "发货单"), ("RETURN", "退货单"), ("PRICE", "价格策略"),
    ("COUPON", "优惠券"), ("MEMBER", "会员"), ("LOG", "操作日志"),
    ("ROLE", "角色"), ("PERMISSION", "权限"), ("AREA", "行政区划"),
    ("DICT", "数据字典"), ("TASK", "任务"), ("MESSAGE", "消息"),
]

# Column subjects: (code, Chinese name, kind).
COLUMN_SUBJECTS = [
    ("CODE", "编码", "str"), ("NAME", "名称", "str"), ("SHORT_NAME", "简称", "str"),
    ("STATUS", "状态", "flag"), ("AMOUNT", "金额", "money"),
    ("QUANTITY", "数量", "int"), ("PRICE", "单价", "money"),
    ("CREATED_AT", "创建时间", "date"), ("UPDATED_AT", "更新时间", "date"),
    ("CREATED_BY", "创建人", "str"), ("UPDATED_BY", "更新人", "str"),
    ("REMARK", "备注", "text"), ("DESCRIPTION", "描述", "text"),
    ("CUSTOMER_ID", "客户编号", "int"), ("ORDER_ID", "订单编号", "int"),
    ("PRODUCT_ID", "产品编号", "int"), ("DEPT_ID", "部门编号", "int"),
    ("PHONE", "联系电话", "str"), ("EMAIL", "电子邮箱", "str"),
    ("ADDRESS", "地址", "str"), ("ZIP_CODE", "邮政编码", "str"),
    ("IS_DELETED", "删除标志", "flag"), ("IS_ENABLED", "启用标志", "flag"),
    ("START_DATE", "开始日期", "date"), ("END_DATE", "结束日期", "date"),
    ("TAX_RATE", "税率", "money"), ("DISCOUNT", "折扣", "money"),
    ("SORT_NO", "排序号", "int"), ("VERSION", "版本号", "int"),
    ("CONTENT", "内容", "text"), ("TITLE", "标题", "str"),
    ("CATEGORY", "类别", "str"), ("LEVEL_NO", "级别", "int"),
]

MODULES = ["订单管理", "客户关系", "财务结算", "仓储物流", "人力资源",
           "系统管理", "基础数据", "营销活动", "报表统计", "采购管理"]
MODULE_CODES = ["ORD", "CRM", "FIN", "WMS", "HR", "SYS", "BASE", "MKT", "RPT", "PUR"]

COMMENT_TAILS = ["", "，必填", "（系统生成）", "，格式：YYYY-MM-DD", "，单位：元",
                 "；0 表示未设置", "，取值见数据字典", "（只读）",
                 "，金额 < 0 表示退款", "，R&D 专用"]

RTF_TEXTS = ["中文说明 text", "本表记录业务单据的主信息", "数据来源：ERP 接口",
             "历史数据保留 5 年", "主键由序列 SEQ_ID 生成", "字段含义见需求文档 v2.3"]

LIST_OF_VALUES = ["0\t否\n1\t是", "N\t正常\nF\t冻结\nC\t注销",
                  "1\t待审核\n2\t已审核\n3\t已驳回\n4\t已关闭"]

FONT = "新宋体"


def xml_escape(text):
    """Escape character data as PowerDesigner writes it."""
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&#39;"))


def rtf_hex(text):
    """Encode text for an RTF body in code page 936: \\'xx for non-ASCII bytes."""
    out = []
    for ch in text:
        if ord(ch) < 128:
            out.append(ch)
        else:
            out.append("".join("\\'%02x" % b for b in ch.encode("gbk")))
    return "".join(out)


def rtf_description(paragraphs):
    """An RTF description as PowerDesigner stores it (already XML-escaped)."""
    font = rtf_hex("宋体")
    body = "\\f0\\fs18 " + "".join(rtf_hex(p) + "\\par\n" for p in paragraphs)
    rtf = ("{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052"
           "{\\fonttbl{\\f0\\fnil\\fprq2\\fcharset134 " + font + ";}}\n"
           "{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1\\pard\\lang2052"
           + body + "}\n")
    return xml_escape(rtf)


def option_text(root, sections):
    """An options block: [root\\section] headers followed by key=value lines."""
    lines = ["[%s]" % root, ""]
    for name, keys in sections:
        lines.append("[%s\\%s]" % (root, name))
        lines.extend(keys)
        lines.append("")
    return "\n".join(lines).rstrip("\n")


def package_options():
    objects = ["Database", "Tablespace", "Storage", "User", "Group", "Role",
               "UserDefinedDataType", "AbstractDataType", "Rule", "Default",
               "Sequence", "Table&&Column\\Table", "Table&&Column\\Column",
               "Table&&Column\\Key\\Primary key", "Table&&Column\\Key\\Alternate key",
               "Table&&Column\\Foreign key", "Table&&Column\\Index", "Trigger",
               "View", "Procedure", "Synonym", "Dimension", "Join Index"]
    sections = [("Physical Objects",
                 ["GenerationCheckModel=Yes", "GenerationPath=", "GenerationOptions=",
                  "GenerationTasks=", "GenerationTargets=",
                  "GenerationSelections="] +
                 ["Rev%s=%s" % (k, "Yes" if i % 3 else "No") for i, k in enumerate(
                     ["Pkey", "Fkey", "Akey", "Check", "Indx", "Opts", "ViewAsTabl",
                      "ViewOpts", "SystAsTabl", "TablPerm", "ViewPerm", "ProcPerm",
                      "DbpkPerm", "SqncPerm", "AdtPerm", "UserPriv", "UserOpts",
                      "GrpePriv", "RolePriv", "DtbsOpts", "DtbsPerm", "ViewIndx",
                      "JidxOpts", "Stats", "TspcPerm", "CaseSensitive"])] +
                 ["Trgr%s=Yes" % k for k in ["Ins", "Upd", "Del", "C2Ins", "C2Upd",
                                               "C3", "C4", "C5", "C6", "C7", "C8",
                                               "C9", "C10", "C11", "C1", "C12Ins",
                                               "C12Upd", "C13"]])]
    sections.append(("Physical Objects\\Database Generation",
                     ["GenScriptName=crebas.sql"] +
                     ["GenScriptName%d=" % i for i in range(10)] +
                     ["GenPathName=", "GenSingleFile=Yes", "GenODBC=No",
                      "GenCheckModel=Yes", "GenScriptPrev=Yes", "GenArchiveModel=No",
                      "GenUseSync=No", "GenSyncChoice=0", "GenSyncArch=",
                      "GenSyncRmg=0"]))
    for obj in objects:
        sections.append(("Physical Objects\\Database Generation\\" + obj,
                         ["Create=Yes", "Drop=Yes", "Comment=Yes", "Permission=No"]))
        sections.append(("Physical Objects\\Database Generation\\" + obj + "\\Create",
                         ["Physical Options=Yes", "Header=Yes", "Footer=Yes",
                          "Constraint declaration=No"]))
    return xml_escape(option_text("FolderOptions", sections))


def model_options():
    naming = []
    for kind in ["TABL", "COLN", "INDX", "AKEY", "PKEY", "FKEY", "VIEW", "PROC",
                 "TRGR", "SQNC", "DOMN", "USER", "GRPE", "ROLE", "DTBS", "STOR",
                 "TSPC", "JIDX", "SYNO", "DIMN", "PCKG"]:
        for part in ["Name", "Code"]:
            naming.append(("Naming Conventions\\%s\\%s" % (kind, part),
                           ["Template=", "MaxLen=254", "Case=M", "ValidChar=",
                            "InvldChar=", "AllValid=Yes", "NoAccent=No",
                            "DefaultChar=", "Script=", "ConvTable=",
                            "ConvTablePath=%_HOME%\\Resource Files\\Conversion Tables"]))
    sections = [("Physical Objects",
                 ["CaseSensitive=No", "DisplayName=Yes", "EnableTrans=No",
                  "UseTerm=No", "EnableRequirements=No", "EnableFullShortcut=Yes",
                  "DefaultDttp=", "IgnoreOwner=No", "RebuildTrigger=Yes",
                  "RefrUnique=No", "RefrAutoMigrate=Yes", "RefrMigrateReuse=Yes",
                  "ColnFKName=%.3:PARENT%_%COLUMN%", "ColnFKNameUse=No",
                  "DomnCopyDttp=Yes", "Notation=0", "DomnDefaultMandatory=No",
                  "ColnDefaultMandatory=No", "TablDefaultOwner=",
                  "ViewDefaultOwner="])] + naming
    sections += [("Default Opts\\" + k, ["PhysOpts="]) for k in
                 ["TABL", "COLN", "INDX", "AKEY", "PKEY", "STOR", "TSPC", "SQNC",
                  "DTBS", "USER", "JIDX"]]
    return xml_escape(option_text("ModelOptions", sections))


def display_preferences():
    general = ["Adjust to text=Yes", "Snap Grid=No", "Constrain Labels=Yes",
               "Display Grid=No", "Show Page Delimiter=Yes",
               "Show Links intersections=Yes", "Activate automatic link routing=Yes",
               "Grid size=0", "Graphic unit=2", "Window color=255, 255, 255",
               "Background image=", "Background mode=8", "Watermark image=",
               "Watermark mode=8", "Show watermark on screen=No", "Gradient mode=0",
               "Gradient end color=255, 255, 255", "Show Swimlane=No",
               "SwimlaneVert=Yes", "TreeVert=No", "CompDark=0"]
    obj = ["Show Icon=No", "Mode=2", "Trunc Length=40", "Word Length=40",
           "Word Text=!\"#$%&')*+,-./:;=>?@\\]^_`|}~",
           "Shortcut IntIcon=Yes", "Shortcut IntLoct=Yes",
           "Shortcut IntFullPath=No", "Shortcut IntLastPackage=Yes"]
    for kind in ["Table", "View", "Procedure", "Reference", "Package"]:
        obj += ["%s.Stereotype=Yes" % kind, "%s.DisplayName=Yes" % kind,
                "%s.Comment=No" % kind, "%s.IconPicture=No" % kind,
                "%s.TextStyle=No" % kind,
                '%s_SymbolLayout=<Form>[CRLF] <StandardAttribute Name="Stereotype" '
                'Attribute="Stereotype" Prefix="&lt;&lt;" Suffix="&gt;&gt;" '
                'Alignment="CNTR" Caption="" Mandatory="No" />[CRLF] '
                '<StandardAttribute Name="Name" Attribute="DisplayName" Prefix="" '
                'Suffix="" Alignment="CNTR" Caption="" Mandatory="Yes" />[CRLF]'
                '</Form>' % kind]
    sections = [("PDM", []), ("General", general), ("Object", obj), ("Symbol", [])]
    for sym in ["FRMEOBJ", "FRMELNK", "FILO", "PDMPCKG", "TABL", "VIEW", "PROC",
                "REFR", "VREF", "USRDEPD", "Free Symbol"]:
        sections.append(("Symbol\\" + sym,
                         ["STRNFont=%s,8,N" % FONT, "STRNFont color=0, 0, 0",
                          "DISPNAMEFont=%s,8,N" % FONT, "DISPNAMEFont color=0, 0, 0",
                          "LABLFont=%s,8,N" % FONT, "LABLFont color=0, 0, 0",
                          "AutoAdjustToText=Yes", "Keep center=No",
                          "Keep size=No", "Width=4800", "Height=4000",
                          "Brush color=255 255 255", "Fill Color=Yes",
                          "Brush style=6", "Brush bitmap mode=12",
                          "Brush gradient mode=65", "Brush gradient color=255 255 255",
                          "Brush background image=", "Custom shape=",
                          "Custom text mode=0", "Pen=1 0 128 128 192",
                          "Shadow color=192 192 192", "Shadow=0"]))
    return xml_escape(option_text("DisplayPreferences", sections))


class Ids:
    """Object ids numbered in order of first appearance, as PowerDesigner does."""

    def __init__(self):
        self.next = 1
        self.tables = {}
        self.packages = {}

    def new(self):
        n = self.next
        self.next += 1
        return n

    def table(self, t):
        n = self.tables.get(t)
        if n is None:
            n = self.tables[t] = self.new()
        return n

    def package(self, p):
        n = self.packages.get(p)
        if n is None:
            n = self.packages[p] = self.new()
        return n


class Generator:
    def __init__(self, args):
        self.n_tables = args.tables
        self.cpt = args.columns_per_table
        self.n_packages = args.packages
        self.n_diagrams = args.diagrams
        self.rng = random.Random(args.seed)
        self.ids = Ids()
        self.stamp = 1450000000 + self.rng.randrange(0, 50000000)
        self.columns_written = 0
        self.keys_written = 0
        self.tables_written = 0
        self.plan()

    # ---- planning (small lists, computed once) -------------------------------
    def plan(self):
        rng = random.Random(self.rng.random())
        n, c = self.n_tables, self.cpt
        # Column counts vary per table; each pair keeps the sum 2*C.
        self.col_counts = [c] * n
        spread = min(c - 1, c // 2)
        for t in range(0, n - 1, 2):
            d = rng.randint(0, spread)
            self.col_counts[t] = c + d
            self.col_counts[t + 1] = c - d
        # Containers: 0 is the model, 1..P the packages; tables in contiguous runs.
        containers = self.n_packages + 1
        at_model = n // containers if self.n_packages else n
        rest = n - at_model
        self.table_ranges = [(0, at_model)]
        start = at_model
        for p in range(self.n_packages):
            count = rest // self.n_packages + (1 if p < rest % self.n_packages else 0)
            self.table_ranges.append((start, start + count))
            start += count
        # Diagrams: one per container, the rest round-robin.
        per_container = [1] * containers
        for k in range(self.n_diagrams - containers):
            per_container[k % containers] += 1
        self.diagrams_of = []
        for ci, (lo, hi) in enumerate(self.table_ranges):
            k = per_container[ci]
            count = hi - lo
            chunks = []
            s = lo
            for j in range(k):
                size = count // k + (1 if j < count % k else 0)
                chunks.append((s, s + size))
                s += size
            self.diagrams_of.append(chunks)

    # ---- small value helpers -------------------------------------------------
    def guid(self):
        v = self.rng.getrandbits(128)
        h = "%032X" % v
        return "%s-%s-%s-%s-%s" % (h[:8], h[8:12], h[12:16], h[16:20], h[20:])

    def bookkeeping(self):
        """ObjectID, creation and modification stamps and users."""
        rng = self.rng
        created = self.stamp + rng.randrange(0, 3000000)
        modified = created + rng.randrange(0, 9000000)
        return ("<a:ObjectID>%s</a:ObjectID>\n" % self.guid(),
                "<a:CreationDate>%d</a:CreationDate>\n<a:Creator>%s</a:Creator>\n"
                "<a:ModificationDate>%d</a:ModificationDate>\n<a:Modifier>%s</a:Modifier>\n"
                % (created, rng.choice(USERS), modified, rng.choice(USERS)))

    def named(self, name, code):
        oid, stamps = self.bookkeeping()
        return "%s<a:Name>%s</a:Name>\n<a:Code>%s</a:Code>\n%s" % (
            oid, xml_escape(name), xml_escape(code), stamps)

    # ---- writing ---------------------------------------------------------------
    def write(self, out):
        w = out.write
        n_symbols = self.n_tables + (self.n_packages if self.n_packages else 0)
        # Header totals as PowerDesigner writes them; keys are counted as one per
        # table here (a few tables end up without one), readers do not rely on it.
        n_objects = (5 + self.n_packages + self.n_diagrams + self.n_tables
                     + self.n_tables * self.cpt + self.n_tables)
        model_guid = self.guid()
        w('<?xml version="1.0" encoding="UTF-8"?>\n')
        w('<?PowerDesigner AppLocale="UTF16" ID="{%s}" Label="" '
          'LastModificationDate="%d" Name="BENCH_MODEL" Objects="%d" Symbols="%d" '
          'Target="%s" Type="%s" signature="PDM_DATA_MODEL_XML" version="%s"?>\n'
          % (model_guid, self.stamp + 12000000, n_objects, n_symbols, TARGET_NAME,
             PDM_TYPE, PD_VERSION))
        w("<!-- do not edit this file -->\n\n")
        w('<Model xmlns:a="attribute" xmlns:c="collection" xmlns:o="object">\n\n')
        w('<o:RootObject Id="o%d">\n<c:Children>\n' % self.ids.new())
        w('<o:Model Id="o%d">\n' % self.ids.new())
        _, stamps = self.bookkeeping()
        w("<a:ObjectID>%s</a:ObjectID>\n<a:Name>基准测试模型</a:Name>\n"
          "<a:Code>BENCH_MODEL</a:Code>\n%s" % (model_guid, stamps))
        w("<a:PackageOptionsText>%s</a:PackageOptionsText>\n" % package_options())
        w("<a:ModelOptionsText>%s</a:ModelOptionsText>\n" % model_options())
        shortcut = self.ids.new()
        w('<c:DBMS>\n<o:Shortcut Id="o%d">\n%s<a:TargetStereotype/>\n'
          "<a:TargetID>%s</a:TargetID>\n<a:TargetClassID>%s</a:TargetClassID>\n"
          "</o:Shortcut>\n</c:DBMS>\n"
          % (shortcut, self.named(TARGET_NAME, TARGET_CODE), TARGET_ID, TARGET_CLASS_ID))
        prefs = display_preferences()

        model_diagrams = self.write_diagrams(w, 0, prefs)
        if self.n_packages:
            w("<c:Packages>\n")
            for p in range(self.n_packages):
                self.write_package(w, p, prefs)
            w("</c:Packages>\n")
        w('<c:DefaultDiagram>\n<o:PhysicalDiagram Ref="o%d"/>\n</c:DefaultDiagram>\n'
          % model_diagrams[0])
        lo, hi = self.table_ranges[0]
        if hi > lo:
            w("<c:Tables>\n")
            for t in range(lo, hi):
                self.write_table(w, t)
            w("</c:Tables>\n")
        w('<c:DefaultGroups>\n<o:Group Id="o%d">\n%s</o:Group>\n</c:DefaultGroups>\n'
          % (self.ids.new(), self.named("PUBLIC", "PUBLIC")))
        w('<c:TargetModels>\n<o:TargetModel Id="o%d">\n%s'
          "<a:TargetModelURL>file:///%%_DBMS%%/ora11g.xdb</a:TargetModelURL>\n"
          "<a:TargetModelID>%s</a:TargetModelID>\n"
          "<a:TargetModelClassID>%s</a:TargetModelClassID>\n"
          "<a:TargetModelLastModificationDate>1355934917</a:TargetModelLastModificationDate>\n"
          '<c:SessionShortcuts>\n<o:Shortcut Ref="o%d"/>\n</c:SessionShortcuts>\n'
          "</o:TargetModel>\n</c:TargetModels>\n"
          % (self.ids.new(), self.named(TARGET_NAME, TARGET_CODE), TARGET_ID,
             TARGET_CLASS_ID, shortcut))
        w("</o:Model>\n</c:Children>\n</o:RootObject>\n\n</Model>")

    def write_package(self, w, p, prefs):
        module = MODULES[p % len(MODULES)]
        code = "PKG_%s_%d" % (MODULE_CODES[p % len(MODULE_CODES)], p + 1)
        w('<o:Package Id="o%d">\n%s' % (self.ids.package(p),
                                         self.named("%s%d" % (module, p + 1), code)))
        diagrams = self.write_diagrams(w, p + 1, prefs)
        w('<c:DefaultDiagram>\n<o:PhysicalDiagram Ref="o%d"/>\n</c:DefaultDiagram>\n'
          % diagrams[0])
        lo, hi = self.table_ranges[p + 1]
        if hi > lo:
            w("<c:Tables>\n")
            for t in range(lo, hi):
                self.write_table(w, t)
            w("</c:Tables>\n")
        w("</o:Package>\n")

    def write_diagrams(self, w, container, prefs):
        """Write the container's diagrams; returns their ids."""
        ids = []
        w("<c:PhysicalDiagrams>\n")
        for k, (lo, hi) in enumerate(self.diagrams_of[container]):
            did = self.ids.new()
            ids.append(did)
            if container == 0:
                name = "PhysicalDiagram_%d" % (k + 1)
            else:
                name = "%s_%d" % (MODULES[(container - 1) % len(MODULES)], k + 1)
            w('<o:PhysicalDiagram Id="o%d">\n%s' % (did, self.named(name, name)))
            w("<a:DisplayPreferences>%s</a:DisplayPreferences>\n" % prefs)
            w("<a:PaperSize>(8500, 11000)</a:PaperSize>\n"
              "<a:PageMargins>((315,354), (433,354))</a:PageMargins>\n"
              "<a:PageOrientation>1</a:PageOrientation>\n"
              "<a:PaperSource>7</a:PaperSource>\n")
            has_packages = container == 0 and k == 0 and self.n_packages
            if hi > lo or has_packages:
                w("<c:Symbols>\n")
                for i, t in enumerate(range(lo, hi)):
                    self.write_table_symbol(w, t, i)
                if has_packages:
                    for p in range(self.n_packages):
                        self.write_package_symbol(w, p)
                w("</c:Symbols>\n")
            w("</o:PhysicalDiagram>\n")
        w("</c:PhysicalDiagrams>\n")
        return ids

    def symbol_stamps(self):
        created = self.stamp + self.rng.randrange(0, 3000000)
        return ("<a:CreationDate>%d</a:CreationDate>\n"
                "<a:ModificationDate>%d</a:ModificationDate>\n"
                "<a:IconMode>-1</a:IconMode>\n"
                % (created, created + self.rng.randrange(0, 9000000)))

    def write_table_symbol(self, w, t, slot):
        sid = self.ids.new()
        tid = self.ids.table(t)
        x = -60000 + (slot % 12) * 14000
        y = 40000 - (slot // 12) * 30000
        height = 1500 + 450 * self.col_counts[t]
        w('<o:TableSymbol Id="o%d">\n%s'
          "<a:Rect>((%d,%d), (%d,%d))</a:Rect>\n"
          "<a:AutoAdjustToText>0</a:AutoAdjustToText>\n"
          "<a:LineColor>12615680</a:LineColor>\n<a:FillColor>16570034</a:FillColor>\n"
          "<a:ShadowColor>12632256</a:ShadowColor>\n"
          "<a:FontList>STRN 0 {f},8,N\nDISPNAME 0 {f},8,N\nOWNRDISPNAME 0 {f},8,N\n"
          "Columns 0 {f},8,N\nTablePkColumns 0 {f},8,U\nTableFkColumns 0 {f},8,N\n"
          "Keys 0 {f},8,N\nIndexes 0 {f},8,N\nTriggers 0 {f},8,N\nLABL 0 {f},8,N"
          "</a:FontList>\n"
          "<a:BrushStyle>6</a:BrushStyle>\n<a:GradientFillMode>65</a:GradientFillMode>\n"
          "<a:GradientEndColor>16777215</a:GradientEndColor>\n"
          "<a:ManuallyResized>1</a:ManuallyResized>\n"
          '<c:Object>\n<o:Table Ref="o%d"/>\n</c:Object>\n</o:TableSymbol>\n'
          .replace("{f}", FONT)
          % (sid, self.symbol_stamps(), x, y, x + 12000, y - height, tid))

    def write_package_symbol(self, w, p):
        sid = self.ids.new()
        pid = self.ids.package(p)
        x = -60000 + p * 6000
        w('<o:PackageSymbol Id="o%d">\n%s'
          "<a:Rect>((%d,60000), (%d,56000))</a:Rect>\n"
          "<a:LineColor>11711154</a:LineColor>\n<a:FillColor>12648447</a:FillColor>\n"
          "<a:ShadowColor>12632256</a:ShadowColor>\n"
          "<a:FontList>STRN 0 {f},8,N\nDISPNAME 0 {f},8,N\nLABL 0 {f},8,N</a:FontList>\n"
          "<a:BrushStyle>6</a:BrushStyle>\n<a:GradientFillMode>65</a:GradientFillMode>\n"
          "<a:GradientEndColor>16777215</a:GradientEndColor>\n"
          '<c:Object>\n<o:Package Ref="o%d"/>\n</c:Object>\n</o:PackageSymbol>\n'
          .replace("{f}", FONT)
          % (sid, self.symbol_stamps(), x, x + 4800, pid))

    def comment(self, base):
        return xml_escape(base + self.rng.choice(COMMENT_TAILS))

    def write_table(self, w, t):
        rng = self.rng
        code_stem, cn_stem = TABLE_SUBJECTS[rng.randrange(len(TABLE_SUBJECTS))]
        code = "T_%s_%d" % (code_stem, t + 1)
        name = "%s表%d" % (cn_stem, t + 1) if rng.random() < 0.4 else code
        tid = self.ids.table(t)
        parts = ['<o:Table Id="o%d">\n' % tid, self.named(name, code)]
        if rng.random() < 0.35:
            parts.append("<a:Comment>%s</a:Comment>\n" % self.comment(cn_stem + "表"))
        if rng.random() < 0.08:
            paras = [rng.choice(RTF_TEXTS) for _ in range(rng.randint(1, 3))]
            parts.append("<a:Description>%s</a:Description>\n" % rtf_description(paras))
        parts.append("<a:TotalSavingCurrency/>\n<c:Columns>\n")
        w("".join(parts))

        column_ids = []
        used = set()
        for j in range(self.col_counts[t]):
            cid = self.ids.new()
            column_ids.append(cid)
            w(self.column(cid, j, used))
        w("</c:Columns>\n")
        self.columns_written += len(column_ids)
        self.tables_written += 1

        roll = rng.random()
        if roll < 0.02:      # a few tables have no key at all
            w("</o:Table>\n")
            return
        key_cols = column_ids[:2] if roll > 0.97 and len(column_ids) > 1 else column_ids[:1]
        kid = self.ids.new()
        key_code = "PK_%s" % code
        w('<c:Keys>\n<o:Key Id="o%d">\n%s<a:ConstraintName>%s</a:ConstraintName>\n'
          "<c:Key.Columns>\n%s</c:Key.Columns>\n</o:Key>\n</c:Keys>\n"
          '<c:PrimaryKey>\n<o:Key Ref="o%d"/>\n</c:PrimaryKey>\n</o:Table>\n'
          % (kid, self.named(key_code, key_code), key_code,
             "".join('<o:Column Ref="o%d"/>\n' % c for c in key_cols), kid))
        self.keys_written += 1

    def column(self, cid, j, used):
        rng = self.rng
        if j == 0:
            code, cn, kind = "ID", "主键", "id"
        else:
            code, cn, kind = COLUMN_SUBJECTS[rng.randrange(len(COLUMN_SUBJECTS))]
        base = code
        n = 2
        while code in used:
            code = "%s_%d" % (base, n)
            n += 1
        used.add(code)
        name = cn if rng.random() < 0.5 else code

        length = precision = None
        default = None
        if kind == "id":
            dtype, length = "NUMBER(12)", 12
        elif kind == "str":
            length = rng.choice([20, 32, 50, 50, 64, 100, 200, 255, 500, 1000, 4000])
            dtype = "VARCHAR2(%d)" % length
            if rng.random() < 0.08:
                default = "'未知'"
        elif kind == "money":
            dtype, length, precision = "NUMBER(10,2)", 10, 2
            if rng.random() < 0.4:
                default = "0"
        elif kind == "int":
            length = rng.choice([4, 8, 10, 12, 12])
            dtype = "NUMBER(%d)" % length
            if rng.random() < 0.2:
                default = "0"
        elif kind == "date":
            dtype = "DATE"
            if rng.random() < 0.3:
                default = "SYSDATE"
        elif kind == "flag":
            dtype, length = "CHAR(1)", 1
            if rng.random() < 0.6:
                default = rng.choice(["'1'", "'0'", "'N'"])
        else:
            dtype = "CLOB"

        parts = ['<o:Column Id="o%d">\n' % cid, self.named(name, code)]
        if j == 0:
            parts.append("<a:Comment>%s</a:Comment>\n" % cn)
        elif rng.random() < 0.6:
            parts.append("<a:Comment>%s</a:Comment>\n" % self.comment(cn))
        if default is not None:
            parts.append("<a:DefaultValue>%s</a:DefaultValue>\n" % xml_escape(default))
        if kind == "flag" and rng.random() < 0.1:
            parts.append("<a:ListOfValues>%s</a:ListOfValues>\n"
                         % xml_escape(rng.choice(LIST_OF_VALUES)))
        parts.append("<a:DataType>%s</a:DataType>\n" % dtype)
        if length is not None:
            parts.append("<a:Length>%d</a:Length>\n" % length)
        if precision is not None:
            parts.append("<a:Precision>%d</a:Precision>\n" % precision)
        if j == 0 or rng.random() < 0.35:
            parts.append("<a:Column.Mandatory>1</a:Column.Mandatory>\n")
        if rng.random() < 0.03:
            parts.append("<a:Description>%s</a:Description>\n"
                         % rtf_description([rng.choice(RTF_TEXTS)]))
        parts.append("</o:Column>\n")
        return "".join(parts)


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Write a synthetic PowerDesigner 16 physical data model (XML).")
    parser.add_argument("--tables", type=int, required=True, help="number of tables")
    parser.add_argument("--columns-per-table", type=int, required=True,
                        help="average columns per table (total is exactly tables * this)")
    parser.add_argument("--packages", type=int, default=0, help="number of packages (default 0)")
    parser.add_argument("--diagrams", type=int, default=None,
                        help="number of physical diagrams (default and minimum: packages + 1)")
    parser.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    parser.add_argument("--out", required=True, help="file to write")
    args = parser.parse_args(argv)
    if args.tables < 0 or args.columns_per_table < 1 or args.packages < 0:
        parser.error("--tables must be >= 0, --columns-per-table >= 1, --packages >= 0")
    if args.diagrams is None:
        args.diagrams = args.packages + 1
    if args.diagrams < args.packages + 1:
        parser.error("--diagrams must be at least packages + 1 (the model and each "
                     "package own a diagram)")

    gen = Generator(args)
    tmp = args.out + ".part"
    with open(tmp, "w", encoding="utf-8", newline="\n", buffering=1 << 20) as out:
        gen.write(out)
    os.replace(tmp, args.out)
    size = os.path.getsize(args.out)
    print("expected: tables=%d columns=%d keys=%d packages=%d diagrams=%d bytes=%d"
          % (gen.tables_written, gen.columns_written, gen.keys_written,
             args.packages, args.diagrams, size), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
