#include "services/find_script.h"

#include "wire/json_quote.h"

namespace mirelo {
namespace {

// The page text is the text nodes under body in document order, without
// script, style and noscript; the selection's position is found on the way.
// Matches are counted without overlap, as the search continues after each.
constexpr char kFindBody[] =
    "try{"
    "var f=window.find(t,cs,!fwd,true,false,false,false);"
    "if(!f)return{found:false,matches:0,activeMatch:0};"
    "var sel=window.getSelection(),sn=null,so=0;"
    "if(sel&&sel.rangeCount>0){var "
    "r=sel.getRangeAt(0);sn=r.startContainer;so=r.startOffset;}"
    "var "
    "w=document.createTreeWalker(document.body,NodeFilter.SHOW_TEXT,null),text="
    "'',pos=-1,n;"
    "while((n=w.nextNode())){"
    "var p=n.parentElement,tag=p?p.tagName:'';"
    "if(tag==='SCRIPT'||tag==='STYLE'||tag==='NOSCRIPT')continue;"
    "if(n===sn)pos=text.length+so;"
    "text+=n.nodeValue;}"
    "var needle=t;if(!cs){needle=needle.toLowerCase();text=text.toLowerCase();}"
    "var count=0,act=0,i=text.indexOf(needle);"
    "while(i!==-1){count++;if(pos>=0&&i<=pos)act=count;i=text.indexOf(needle,i+"
    "needle.length);}"
    "return{found:true,matches:count,activeMatch:act};"
    "}catch(e){return{found:true};}";

}  // namespace

std::string find_script(std::string_view text, bool case_sensitive, bool forward) {
  return std::string("(function(t,cs,fwd){") + kFindBody + "})(" + json_quote(text) + "," +
         (case_sensitive ? "true" : "false") + "," + (forward ? "true" : "false") + ")";
}

std::string find_answer(bool succeeded, const char* result_json) {
  if (!succeeded || !result_json || !*result_json || std::string_view(result_json) == "null")
    return R"({"found":false})";
  return result_json;
}

}  // namespace mirelo
