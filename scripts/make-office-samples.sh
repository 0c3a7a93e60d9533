#!/usr/bin/env bash
# Makes the office samples (samples/report.docx, table.xlsx, slides.pptx) with
# LibreOffice from small flat OpenDocument sources written here. Run it again after
# changing a source; the samples are kept in the repository.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

NS='xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
  xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
  xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
  xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
  xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
  office:version="1.2"'

cat > "$WORK/report.fodt" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<office:document $NS office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
  <style:style style:name="Break" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style>
</office:automatic-styles>
<office:body><office:text>
<text:h text:outline-level="1">Quarterly report</text:h>
<text:p>Sales grew in every region this quarter. The northern office opened two new branches.</text:p>
<text:p>Grüße aus Köln: the text of this PDF can be searched and copied.</text:p>
<text:h text:style-name="Break" text:outline-level="1">Outlook</text:h>
<text:p>Next quarter we expect steady growth and a new product line.</text:p>
</office:text></office:body></office:document>
XML

table_row() { # name, value...
  local out="<table:table-row>"
  for cell in "$@"; do
    if [[ $cell =~ ^[0-9]+$ ]]; then
      out+="<table:table-cell office:value-type=\"float\" office:value=\"$cell\"><text:p>$cell</text:p></table:table-cell>"
    else
      out+="<table:table-cell office:value-type=\"string\"><text:p>$cell</text:p></table:table-cell>"
    fi
  done
  echo "$out</table:table-row>"
}
{
  echo "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
  echo "<office:document $NS office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
  echo "<office:body><office:spreadsheet>"
  for region in North South East; do
    echo "<table:table table:name=\"$region\">"
    table_row Month Units Revenue
    table_row January 120 2400
    table_row February 135 2700
    table_row March 150 3000
    echo "</table:table>"
  done
  echo "</office:spreadsheet></office:body></office:document>"
} > "$WORK/table.fods"

slide() { # name, title, text
  echo "<draw:page draw:name=\"$1\">
  <draw:frame svg:x=\"2cm\" svg:y=\"2cm\" svg:width=\"24cm\" svg:height=\"3cm\"><draw:text-box><text:p>$2</text:p></draw:text-box></draw:frame>
  <draw:frame svg:x=\"2cm\" svg:y=\"6cm\" svg:width=\"24cm\" svg:height=\"8cm\"><draw:text-box><text:p>$3</text:p></draw:text-box></draw:frame>
</draw:page>"
}
{
  echo "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
  echo "<office:document $NS office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"
  echo "<office:body><office:presentation>"
  slide one "Quarterly review" "Results of the first quarter"
  slide two "Regions" "North, South and East all grew"
  slide three "Next steps" "Two new branches and a new product line"
  echo "</office:presentation></office:body></office:document>"
} > "$WORK/slides.fodp"

profile="file://$WORK/profile"
cd "$WORK"
soffice --headless "-env:UserInstallation=$profile" --convert-to "docx:MS Word 2007 XML" report.fodt
soffice --headless "-env:UserInstallation=$profile" --convert-to "xlsx:Calc MS Excel 2007 XML" table.fods
soffice --headless "-env:UserInstallation=$profile" --convert-to "pptx:Impress MS PowerPoint 2007 XML" slides.fodp
cp report.docx table.xlsx slides.pptx "$ROOT/samples/"
echo "make-office-samples: wrote samples/report.docx, table.xlsx, slides.pptx"
